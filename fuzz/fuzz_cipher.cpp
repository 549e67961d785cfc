// Ciphered voxel files: the input, gzipped and enciphered with the default
// key, read back through the cipher and gzip layers into an MI image; or
// the input taken as the ciphered bytes themselves.
#include "FuzzSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuCipherStream.hpp"

using zupkg::fund::voxels::ZuAbstVoxels;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> key = ZuAbstVoxels::defaultPasswd();
    std::string bytes = fuzz::bytesOf(data, size);
    if (size % 2 == 0) {
        auto sink = std::make_unique<jsem::MemoryOutputStream>();
        jsem::MemoryOutputStream* out = sink.get();
        std::string ciphered;
        {
            zupkg::fund::voxels::ZuCipherOutputStream cipher(
                std::make_unique<jsem::BorrowedOutputStream>(*out), key);
            std::string gz = fuzz::gzipped(bytes);
            cipher.write(gz.data(), gz.size());
            cipher.close();
        }
        bytes = out->take();
    }
    fuzz::guarded([&] {
        zupkg::fund::mi::ZuMappedImage image;
        auto in = fuzz::streamOfUnknownLength(bytes);
        image.readGZippedCipheredVoxels(*in, key);
    });
    return 0;
}
