// CVL files, plain, of unknown length and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readImageForms<zupkg::fund::cvl::ZuCvl>(data, size, "cvl");
    return 0;
}
