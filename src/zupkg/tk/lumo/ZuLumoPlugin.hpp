// The interface of the viewer's script plug-ins and of the text sink the
// script writes to.
//
// A plug-in library is a shared library in the plug-in folder that exports
//     extern "C" zupkg::tk::lumo::ZuLumoPlugin* zu_lumo_plugin_create(const char* className);
// returning a new plug-in of that class, or null when the library has none
// of that name. Nothing else of the library is ever called.
#pragma once

#include <string>
#include <vector>

#include "jsem/Object.hpp"

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// Where the script's text output goes, one append per piece of text.
class ZuLumoTextSink {
public:
    virtual ~ZuLumoTextSink() = default;
    virtual void append(const std::string& text) = 0;
};

class ZuLumoPlugin {
public:
    static inline const std::string COMMENT_PREFIX = "#";
    virtual ~ZuLumoPlugin() = default;
    // options are the row's cells after the class name, as the table holds
    // them (none for an empty cell). May throw ZuLumoException.
    virtual void process(ZuLumoFrame& frame, const std::vector<jsem::ObjectRef>& options,
                         ZuLumoTextSink& textArea) = 0;
};

// The one symbol looked up in a plug-in library.
inline constexpr const char* ZU_LUMO_PLUGIN_FACTORY = "zu_lumo_plugin_create";
using ZuLumoPluginFactory = ZuLumoPlugin* (*)(const char* className);

} // namespace zupkg::tk::lumo
