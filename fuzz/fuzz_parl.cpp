// PARL files, plain, of unknown length and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readImageForms<zupkg::fund::parl::ZuParl>(data, size, "parl");
    return 0;
}
