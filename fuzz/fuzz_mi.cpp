// MI files, plain, of unknown length and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::readImageForms<zupkg::fund::mi::ZuMappedImage>(data, size, "mi");
    return 0;
}
