// Damaged MI streams: cut at every byte, bytes changed at random, and
// random data, plain and gzipped. Each must end in a failure of the toolkit's
// kinds, never in a crash, and leave the image as it was.
#include <gtest/gtest.h>

#include <random>

#include "MiTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"

using namespace zupkg::fund::mi;
using mitest::readInto;
using mitest::toBytes;
using Depth = ZuConstVoxels::Depth;

namespace {

std::string sample() {
    ZuMappedImage image(3, 2, 2, Depth::BP16);
    for (int i = 0; i < 12; ++i)
        image.setValue(i % 3, (i / 3) % 2, i / 6, i * 1000 - 5000);
    image.addCmt("comment");
    image.addElement(std::make_shared<ZuMIIntArray>(5000, std::make_shared<std::vector<int32_t>>(2, 9)));
    image.addElement(
        std::make_shared<ZuMIByteArray>(int16_t(-3000), std::make_shared<std::vector<int8_t>>(3, 1)));
    return toBytes(image);
}

// Reads the bytes into an image holding a marker; true when the read
// succeeded. A failed read must leave the marker.
bool readKeepsImage(const std::string& bytes) {
    ZuMappedImage image(1, 1, 1, Depth::BP8);
    image.setValue(0, 0, 0, 42);
    image.addCmt("mark");
    try {
        readInto(image, bytes);
        return true;
    } catch (const jsem::Failure&) {
    }
    EXPECT_EQ(image.xsize(), 1);
    EXPECT_EQ(image.getValue(0, 0, 0), 42);
    EXPECT_EQ(image.getCmt(), "mark");
    return false;
}

} // namespace

TEST(MICorrupt, CutAtEveryByte) {
    const std::string file = sample();
    // Ends exactly between elements read well; every other cut fails.
    std::vector<size_t> boundaries = {16, 38, 51, 65, 74};
    for (size_t n = 0; n < file.size(); ++n) {
        bool ok = readKeepsImage(file.substr(0, n));
        bool boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
        EXPECT_EQ(ok, boundary) << "cut at " << n;
    }
    EXPECT_TRUE(readKeepsImage(file));
}

TEST(MICorrupt, ChangedAndRandomBytes) {
    // A changed size element may describe a zero image of gigabytes without
    // data, which the format allows; the voxel model's limit keeps them small here.
    const int64_t limit = zupkg::fund::voxels::ZuArrayLimit::maxBytes();
    zupkg::fund::voxels::ZuArrayLimit::setMaxBytes(int64_t(16) << 20);
    const std::string file = sample();
    std::mt19937 random(20261221);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = file;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        readKeepsImage(bytes);
    }
    for (int round = 0; round < 500; ++round) {
        std::string bytes(random() % 200, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        if (round % 2 == 0) bytes = mitest::tag() + bytes;
        readKeepsImage(bytes);
    }
    zupkg::fund::voxels::ZuArrayLimit::setMaxBytes(limit);
}

TEST(MICorrupt, DamagedGzipFiles) {
    testsupport::TempDir dir;
    ZuMappedImage image(8, 8, 1, Depth::BP32);
    image.setValue(7, 7, 0, 123);
    std::string path = dir.file("a.mi.gz");
    ZuMappedImage::write(path, image);
    const std::string gz = testsupport::readAll(path);
    for (size_t n : {size_t(0), size_t(5), size_t(10), gz.size() / 2, gz.size() - 4, gz.size() - 1}) {
        testsupport::writeAll(path, gz.substr(0, n));
        EXPECT_THROW(ZuMappedImage::read(path), jsem::Failure) << n;
    }
    std::string flipped = gz;
    flipped[gz.size() / 2] ^= 0x55;
    testsupport::writeAll(path, flipped);
    EXPECT_THROW(ZuMappedImage::read(path), jsem::Failure);
}
