// EPS files, plain, of unknown length and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/eps/ZuEps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readImageForms<zupkg::fund::eps::ZuEps>(data, size, "eps");
    return 0;
}
