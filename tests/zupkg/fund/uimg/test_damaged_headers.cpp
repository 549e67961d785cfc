// Small files whose headers claim far more than they hold, read by every
// image reader and through the universal image, each in a child with
// limited address space: each ends in a clean failure of the toolkit's own
// (or, where the format makes the claim valid, a result) without taking the
// memory the header claims.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/BoundedChild.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"
#include "zupkg/fund/eps/ZuEps.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuCipherStream.hpp"

using zupkg::fund::voxels::ZuAbstVoxels;
using zupkg::fund::voxels::ZuVoxels;

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

std::string be16(int32_t v) {
    return std::string{char(v >> 8), char(v)};
}
std::string be32(int32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string le16(int32_t v) {
    return std::string{char(v), char(v >> 8)};
}
std::string le32(int32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string miTag() {
    return be16(0) + be32(10) + "MIFormat00";
}
std::string miSize3(int32_t x, int32_t y, int32_t z, int32_t bits) {
    return be16(1) + be32(16) + be32(x) + be32(y) + be32(z) + be32(bits);
}
// 16 GiB of 32-bit voxels claimed, four bytes of them present.
std::string miClaimingMore() {
    return miTag() + miSize3(32768, 32768, 4, 32) + be16(2) + be32(0) + "\1\2\3\4";
}

std::string bmpHeader(int32_t width, int32_t height, int32_t bits, int32_t compression, int32_t size,
                      int32_t offBits) {
    return "BM" + le32(size) + le16(0) + le16(0) + le32(offBits) + le32(40) + le32(width) + le32(height) +
           le16(1) + le16(bits) + le32(compression) + le32(0) + le32(2925) + le32(2925) + le32(0) + le32(0);
}

std::string gzipOf(const std::string& bytes) {
    jsem::MemoryOutputStream* sink = nullptr;
    auto out = std::make_unique<jsem::MemoryOutputStream>();
    sink = out.get();
    std::string result;
    {
        auto keep = std::make_unique<jsem::BorrowedOutputStream>(*sink);
        jsem::GzipOutputStream gz(std::move(keep));
        gz.write(bytes.data(), bytes.size());
        gz.close();
    }
    return sink->take();
}

std::string cipheredOf(const std::string& bytes) {
    jsem::MemoryOutputStream sink;
    {
        zupkg::fund::voxels::ZuCipherOutputStream cipher(std::make_unique<jsem::BorrowedOutputStream>(sink),
                                                         ZuAbstVoxels::defaultPasswd());
        std::string gz = gzipOf(bytes);
        cipher.write(gz.data(), gz.size());
        cipher.close();
    }
    return sink.take();
}

// The failure kinds from the outermost to the innermost cause.
std::string chainOf(const jsem::Failure& f) {
    std::string chain;
    for (const jsem::Failure* at = &f; at != nullptr; at = at->cause().get())
        chain += (chain.empty() ? "" : " < ") + std::string(at->typeName());
    return chain;
}

// "ok WxHxZ" or the chain of failure kinds, then " | " and the outermost text.
std::string readOutcome(const std::function<ZuVoxels&()>& read) {
    ZuVoxels* v = nullptr;
    try {
        v = &read();
    } catch (const jsem::Failure& f) {
        return chainOf(f) + " | " + f.toString();
    }
    try {
        return "ok " + std::to_string(v->xsize()) + "x" + std::to_string(v->ysize()) + "x" +
               std::to_string(v->zsize());
    } catch (const jsem::Failure& f) {
        // An image whose sizes cannot be asked is no usable result.
        return "ok without storage: " + f.toString();
    }
}

struct Case {
    const char* name;
    const char* file;
    std::function<std::string()> bytes;
    // How the file is read, given its path.
    std::function<std::string(const std::string&)> read;
    const char* outcome; // the start of the expected outcome
    bool namesFile;      // whether the failure's text names the file
};

template <class Image> std::function<std::string(const std::string&)> readAs() {
    return [](const std::string& path) {
        auto image = std::make_shared<Image>();
        return readOutcome([&]() -> ZuVoxels& {
            static_cast<ZuVoxels&>(*image).readVoxels(path);
            return *image;
        });
    };
}

std::string readCiphered(const std::string& path) {
    zupkg::fund::mi::ZuMappedImage image;
    return readOutcome([&]() -> ZuVoxels& {
        image.readGZippedCipheredVoxels(std::optional<std::string>(path), ZuAbstVoxels::defaultPasswd());
        return image;
    });
}

std::string readUniversal(const std::string& path) {
    zupkg::fund::uimg::ZuUniversalImage image;
    return readOutcome([&]() -> ZuVoxels& {
        image.readVoxels(path);
        return image;
    });
}

std::string readRaw(const std::string& path) {
    std::shared_ptr<ZuVoxels> image;
    return readOutcome([&]() -> ZuVoxels& {
        image = zupkg::fund::nraw::ZuNamedRaw::readRaw(path);
        return *image;
    });
}

const std::vector<Case>& cases() {
    using zupkg::fund::bmp::ZuBmp;
    using zupkg::fund::mi::ZuMappedImage;
    using zupkg::fund::parl::ZuParl;
    static const std::vector<Case> all = {
        {"MiPlain", "a.mi", miClaimingMore, readAs<ZuMappedImage>(),
         "zupkg.fund.debug.ZuExceptionWrapper < jsem.EndOfFile", false},
        {"MiGzipped", "a.mi.gz", [] { return gzipOf(miClaimingMore()); }, readAs<ZuMappedImage>(),
         "zupkg.fund.debug.ZuExceptionWrapper < jsem.EndOfFile", false},
        {"MiCiphered", "a.mis", [] { return cipheredOf(miClaimingMore()); }, readCiphered,
         "zupkg.fund.debug.ZuExceptionWrapper < jsem.EndOfFile", false},
        // A size element without data stands for an image of zeros: valid,
        // but 16 GiB of them do not fit in the memory given here.
        {"MiSizeOnly", "z.mi", [] { return miTag() + miSize3(32768, 32768, 16, 8); }, readAs<ZuMappedImage>(),
         "jsem.OutOfMemoryError", true},
        {"MiSizeOnlyThroughUniversalImage", "z.mi", [] { return miTag() + miSize3(32768, 32768, 16, 8); },
         readUniversal, "jsem.OutOfMemoryError", true},
        {"ParlGzipped", "a.parl.gz",
         [] {
             return gzipOf("PaRLif00" + be32(4) + be32(4096) + be32(4096) + be32(400) + be32(0) + be32(0) +
                           be32(0) + be32(0) + "abcd");
         },
         readAs<ZuParl>(), "jsem.EndOfFile", false},
        {"EmptyNamedRaw", "x_30000_30000_30_b_b_0.raw", [] { return std::string(); }, readRaw,
         "jsem.EndOfFile", true},
        // 24-bit rows of 6.4 GB each, from a gzip stream that cannot tell its length.
        {"BmpHugeRowsGzipped", "w.bmp.gz",
         [] { return gzipOf(bmpHeader(0x7fffffff / 3, 2, 24, 0, 54, 54) + "xyz"); }, readAs<ZuBmp>(),
         "jsem.EndOfFile", false},
        // 8 GB of 24-bit pixels claimed by a gzipped 41-byte header.
        {"BmpHugeImageGzipped", "h.bmp.gz", [] { return gzipOf(bmpHeader(46000, 46000, 24, 0, 54, 54)); },
         readAs<ZuBmp>(), "jsem.EndOfFile", false},
        // Run-length pixels that no run reaches are zeros: the image is valid
        // and costs address space, not resident memory.
        {"BmpRle8EndsAtOnce", "r.bmp",
         [] {
             return bmpHeader(46000, 46000, 8, 1, 54 + 1024 + 2, 54 + 1024) + std::string(1024, '\0') +
                    std::string("\0\1", 2);
         },
         readAs<ZuBmp>(), "ok 46000x46000x1", false},
        // No pixels at all: no image, whatever the rows claimed.
        {"BmpNoColumnsManyRows", "c.bmp", [] { return bmpHeader(0, 0x7fffffff, 24, 0, 54, 54); },
         readAs<ZuBmp>(), "jsem.IOError | jsem.IOError: invalid bitmap size 0 x 2147483647 (no pixels)",
         false},
        {"BmpNoColumnsThroughUniversalImage", "c.bmp", [] { return bmpHeader(0, 0x7fffffff, 24, 0, 54, 54); },
         readUniversal, "jsem.IOError", false},
    };
    return all;
}

} // namespace

TEST(DamagedHeaders, EndCleanlyWithinBoundedMemory) {
    testsupport::TempDir dir;
    for (const Case& c : cases()) {
        const std::string path = dir.file(c.file);
        testsupport::writeAll(path, c.bytes());
        // Room for the two 2 GiB pixel maps of the run-length case, far
        // below what the other headers claim.
        long resident = 0;
        const std::string got =
            testsupport::inBoundedChild([&] { return c.read(path); }, 8 * kGiB, &resident);
        // Without an address-space limit (under the sanitizer) the zeros of
        // a size-only image fit in lazily mapped memory, and it reads whole.
        if (testsupport::kAddressSanitizer && std::string(c.name).rfind("MiSizeOnly", 0) == 0 &&
            got.rfind("ok ", 0) == 0) {
            EXPECT_EQ(got, "ok 32768x32768x16") << c.name;
            EXPECT_LT(resident, 512) << c.name << " took " << resident << " MiB";
            continue;
        }
        EXPECT_EQ(got.substr(0, std::string(c.outcome).size()), c.outcome) << c.name << ": " << got;
        if (c.namesFile) {
            EXPECT_NE(got.find(path), std::string::npos) << c.name << ": " << got;
        }
        EXPECT_LT(resident, 512) << c.name << " took " << resident << " MiB";
    }
}

TEST(DamagedHeaders, TheUniversalImageEndsOnAnEndlessDevice) {
    // No reader takes endless zeros; every attempt stops at a bound of its own.
    const std::string got = testsupport::inBoundedChild([] { return readUniversal("/dev/zero"); }, 2 * kGiB);
    EXPECT_EQ(got.rfind("jsem.IOError", 0), 0u) << got;
}

TEST(DamagedHeaders, TheSampleFilesReadWhole) {
    // The small files the fuzz targets start from: each reads as what it holds,
    // by its own reader and through the universal image.
    using zupkg::fund::bmp::ZuBmp;
    using zupkg::fund::mi::ZuMappedImage;
    using zupkg::fund::parl::ZuParl;
    struct Sample {
        const char* file;
        std::function<std::string(const std::string&)> read;
        const char* outcome;
    };
    const Sample samples[] = {
        {"mi/sample.mi", readAs<ZuMappedImage>(), "ok 5x4x2"},
        {"mi/sample.mi.gz", readAs<ZuMappedImage>(), "ok 6x5x1"},
        {"mi/sample_bits.mi", readAs<ZuMappedImage>(), "ok 10x3x1"},
        {"bmp/sample8.bmp", readAs<ZuBmp>(), "ok 7x3x1"},
        {"bmp/sample24.bmp", readAs<ZuBmp>(), "ok 5x2x1"},
        {"pnm/sample.pgm", readAs<zupkg::fund::pnm::ZuPnm>(), "ok 6x4x1"},
        {"pnm/sample.ppm", readAs<zupkg::fund::pnm::ZuPnm>(), "ok 4x3x1"},
        {"parl/sample.parl", readAs<ZuParl>(), "ok 4x3x2"},
        {"cvl/sample.cvl", readAs<zupkg::fund::cvl::ZuCvl>(), "ok 5x3x1"},
        {"eps/sample.eps", readAs<zupkg::fund::eps::ZuEps>(), "ok 4x3x1"},
        {"nraw/sample_5_4_2_S_B_0.raw", readRaw, "ok 5x4x2"},
    };
    for (const Sample& s : samples) {
        const std::string path = testsupport::dataPath("zupkg/fund/" + std::string(s.file)).string();
        EXPECT_EQ(s.read(path), s.outcome) << s.file;
        EXPECT_EQ(readUniversal(path), s.outcome) << s.file << " through the universal image";
    }
}
