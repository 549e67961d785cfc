// The universal image: every reader of the chain tried in turn on a stream,
// of known or unknown length.
#include "FuzzSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        zupkg::fund::uimg::ZuUniversalImage image;
        std::unique_ptr<jsem::InputStream> in = size % 2 == 0
                                                    ? std::make_unique<jsem::MemoryInputStream>(bytes)
                                                    : fuzz::streamOfUnknownLength(bytes);
        (void)image.readVoxels(*in);
    });
    return 0;
}
