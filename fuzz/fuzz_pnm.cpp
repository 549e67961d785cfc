// PNM files, plain, of unknown length and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readImageForms<zupkg::fund::pnm::ZuPnm>(data, size, "pnm");
    return 0;
}
