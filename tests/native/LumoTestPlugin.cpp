// A viewer script plug-in for the tests: the class test.Echo writes one
// comment line naming each option's kind and text.
#include <string>
#include <vector>

#include "zupkg/tk/lumo/ZuLumoPlugin.hpp"

namespace {

class Echo : public zupkg::tk::lumo::ZuLumoPlugin {
public:
    void process(zupkg::tk::lumo::ZuLumoFrame&, const std::vector<jsem::ObjectRef>& options,
                 zupkg::tk::lumo::ZuLumoTextSink& textArea) override {
        std::string line = COMMENT_PREFIX + " echo";
        for (const auto& o : options)
            line += o ? " " + o->className() + ":" + o->toString() : " null";
        textArea.append(line + "\n");
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) zupkg::tk::lumo::ZuLumoPlugin*
zu_lumo_plugin_create(const char* className) {
    if (std::string(className) == "test.Echo")
        return new Echo; // owned by the caller, as the plug-in interface says
    return nullptr;
}
