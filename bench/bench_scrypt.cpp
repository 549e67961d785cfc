// Enciphering a 256 MiB file with the file tool beside `openssl dgst -sha1`
// of the same file, in the same run. The keystream costs one SHA-1
// compression per 20 bytes, the digest one per 64, so the tool's ideal is
// about a third of the digest's rate.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/Random48.hpp"
#include "scrypt/CryptFile.hpp"

int main() {
    const std::string dir = "/tmp/bench_scrypt";
    std::system(("mkdir -p " + dir).c_str());
    const std::string in = dir + "/plain.bin", out = dir + "/enciphered.bin";
    const size_t size = size_t(256) << 20;
    {
        // Any content costs the same; a varied one keeps the file system honest.
        std::vector<char> block(1 << 20);
        jsem::Random48 r(5);
        for (char& c : block)
            c = static_cast<char>(r.nextInt(256));
        FILE* f = std::fopen(in.c_str(), "wb");
        for (size_t done = 0; done < size; done += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    const double ours =
        benchsupport::medianSeconds([&] { scrypt::CryptFile(in, out, "bench passphrase").convert(); }, 3);
    const double ref = benchsupport::medianCommandSeconds({"openssl", "dgst", "-sha1", in}, 3);
    const double mb = double(size) / 1e6;
    benchsupport::report("encipher 256 MiB file vs openssl dgst -sha1", mb / ours, mb / ref, "MB/s");
    std::printf("ours %.3f s, openssl dgst -sha1 %.3f s, time ratio %.2f (goal <= 4)\n", ours, ref,
                ours / ref);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}
