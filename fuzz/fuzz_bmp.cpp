// BMP files, plain, of unknown length and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readImageForms<zupkg::fund::bmp::ZuBmp>(data, size, "bmp");
    return 0;
}
