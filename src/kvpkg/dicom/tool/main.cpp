// The kvdicom command: kvdicom rootFolder headName.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "kvpkg/dicom/KvDicomMain.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        kvpkg::dicom::KvDicomMain::main(args);
        return 0;
    } catch (const std::exception& failure) {
        // Too few arguments: the failure's message is the usage line, and a
        // person needs no call frames to read it.
        const auto* usage = dynamic_cast<const jsem::IndexError*>(&failure);
        if (usage != nullptr && args.size() < 2 && usage->message())
            std::fprintf(stderr, "%s\n", usage->message()->c_str());
        else
            std::fputs(zupkg::fund::debug::ZuDebug::reportOf(failure).c_str(), stderr);
        return 1;
    }
}
