// The two headerless foreign volume formats. Their slices are 512 x 512,
// so the input is repeated up to whole slices (the first byte choosing the reader,
// how many slices, and what is left over) for the readers to have something to read.
#include "FuzzSupport.hpp"
#include "zupkg/tk/Stdlib/ZuOtherImageReader.hpp"

using zupkg::tk::Stdlib::ZuOtherImageReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string body = fuzz::bytesOf(data + 1, size - 1);
    const size_t slice = 512 * 512 * 2;
    const size_t length = ((data[0] >> 1) % 3) * slice + (data[0] >> 3) * 7;
    std::string bytes;
    bytes.reserve(length);
    while (bytes.size() < length)
        bytes += body.empty() ? std::string(length, '\0') : body;
    bytes.resize(length);
    const std::string path = fuzz::scratchFile("in.raw", bytes);
    fuzz::guarded([&] {
        auto image = (data[0] & 1) == 0 ? ZuOtherImageReader::readVoxelsCADM(path)
                                        : ZuOtherImageReader::readLiverKALTOutput(path);
        if (image->zsize() > 0) (void)image->getValue(511, 511, image->zsize() - 1);
    });
    return 0;
}
