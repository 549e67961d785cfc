// The kvdicom command: kvdicom rootFolder headName.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kvpkg/dicom/KvDicomMain.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

int main(int argc, char** argv) {
    try {
        kvpkg::dicom::KvDicomMain::main(std::vector<std::string>(argv + 1, argv + argc));
        return 0;
    } catch (const std::exception& failure) {
        std::fputs(zupkg::fund::debug::ZuDebug::reportOf(failure).c_str(), stderr);
        return 1;
    }
}
