// Ciphered image files: the default key and its pass-phrase setting, round
// trips, the layout checked against openssl and gzip in both directions,
// the standard streams, and failures that reach the caller before anything
// is read or a file is emptied.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"
#include "zupkg/fund/voxels/ZuCipherStream.hpp"

using namespace voxeltest;
using testsupport::fromHex;
using testsupport::readAll;
using testsupport::TempDir;
using testsupport::toHex;
using testsupport::writeAll;

namespace {

using Key = std::vector<uint8_t>;

// The default key of the toolkit's own pass phrase: files written with it
// by earlier builds must keep opening, so these bytes never change.
const char* const kDefaultKeyHex = "2c583052555758404a3e394a40303601";

// Sets the pass-phrase variable for one scope and restores it after.
class PassphraseSetting {
public:
    explicit PassphraseSetting(const std::optional<std::string>& value) {
        const char* old = std::getenv(kName);
        if (old) saved_ = old;
        if (value)
            setenv(kName, value->c_str(), 1);
        else
            unsetenv(kName);
    }
    ~PassphraseSetting() {
        if (saved_)
            setenv(kName, saved_->c_str(), 1);
        else
            unsetenv(kName);
    }

private:
    static constexpr const char* kName = "ZU_VOXEL_CIPHER_PASSPHRASE";
    std::optional<std::string> saved_;
};

std::shared_ptr<RawFormat> sample(int32_t x = 5, int32_t y = 4, int32_t z = 3) {
    auto image = std::make_shared<RawFormat>(x, y, z, Depth::BP16);
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i)
                image->setValue(i, j, k, patternValue(i + 7 * j + 31 * k));
    return image;
}

void expectSameImage(const ZuConstVoxels& a, const ZuConstVoxels& b) {
    ASSERT_EQ(a.xsize(), b.xsize());
    ASSERT_EQ(a.ysize(), b.ysize());
    ASSERT_EQ(a.zsize(), b.zsize());
    ASSERT_EQ(a.depth(), b.depth());
    for (int32_t z = 0; z < a.zsize(); ++z)
        for (int32_t y = 0; y < a.ysize(); ++y)
            for (int32_t x = 0; x < a.xsize(); ++x)
                ASSERT_EQ(a.getValue(x, y, z), b.getValue(x, y, z)) << x << " " << y << " " << z;
}

std::string plainBytes(const ZuConstVoxels& image) {
    jsem::MemoryOutputStream out;
    image.writeVoxels(out);
    return out.bytes();
}

std::string ciphered(const ZuAbstVoxels& image, const Key& key) {
    jsem::MemoryOutputStream out;
    image.writeGZippedCipheredVoxels(out, key);
    return out.bytes();
}

// A format whose hook fails after writing part of its data.
class BrokenFormat : public RawFormat {
public:
    using RawFormat::RawFormat;

protected:
    int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override {
        out.write(std::string(5000, 'x'));
        throw jsem::IOError("disk full");
    }
};

} // namespace

TEST(CipheredFiles, TheDefaultKeyIsPinnedAndFresh) {
    PassphraseSetting unset(std::nullopt);
    Key a = ZuAbstVoxels::defaultPasswd();
    EXPECT_EQ(toHex(std::string(a.begin(), a.end())), kDefaultKeyHex);
    Key b = ZuAbstVoxels::defaultPasswd();
    EXPECT_EQ(a, b);
    EXPECT_NE(a.data(), b.data());
    a[0] ^= 0xff;
    EXPECT_EQ(ZuAbstVoxels::defaultPasswd(), b);
    EXPECT_EQ(ZuAbstVoxels::CIPHER_TRANSFORMATION, "AES");
}

TEST(CipheredFiles, ThePassPhraseIsASetting) {
    struct Case {
        std::optional<std::string> phrase;
        const char* keyHex;
    } cases[] = {
        {std::nullopt, kDefaultKeyHex},
        // The old phrase given explicitly is the same key.
        {"(R)KOSWAND@QF47", kDefaultKeyHex},
        // Short phrases leave the terms alone beyond their end.
        {"", "04060707060401fffcfaf9f9fafcff01"},
        {"abc", "65686a07060401fffcfaf9f9fafcff01"},
        // Bytes beyond the 16th are not used; bytes above 0x7f count as negative.
        {"0123456789abcdefXYZ", "3437393a3a393736"
                                "34335a5b5d606467"},
        {"\xc3\xa9", "c7af0707060401fffcfaf9f9fafcff01"},
    };
    for (const auto& c : cases) {
        PassphraseSetting setting(c.phrase);
        Key key = ZuAbstVoxels::defaultPasswd();
        std::string hex(c.keyHex);
        std::erase(hex, ' ');
        EXPECT_EQ(toHex(std::string(key.begin(), key.end())), hex) << c.phrase.value_or("(unset)");
    }
    // A file written under one setting opens only under the same setting.
    TempDir dir;
    auto image = sample();
    {
        PassphraseSetting setting(std::string("another phrase"));
        image->writeVoxelss(dir.file("mine"));
        RawFormat back;
        back.readVoxelss(dir.file("mine"));
        expectSameImage(*image, back);
    }
    PassphraseSetting unset(std::nullopt);
    RawFormat other;
    EXPECT_THROW(other.readVoxelss(dir.file("mine")), jsem::IOError);
}

TEST(CipheredFiles, RoundTripsByPathAndStream) {
    TempDir dir;
    auto image = sample();
    EXPECT_EQ(image->writeVoxelss(dir.file("a.mi")), ZuConstVoxels::RW_FINISHED);
    RawFormat back;
    back.result = 9; // the hook's result passes up unchanged
    EXPECT_EQ(back.readVoxelss(dir.file("a.mi")), 9);
    expectSameImage(*image, back);

    // No name rule: a ".gz" name gives the same bytes.
    image->writeVoxelss(dir.file("a.gz"));
    EXPECT_EQ(readAll(dir.file("a.gz")), readAll(dir.file("a.mi")));

    // The stream forms with a key of each AES size.
    for (size_t n : {16u, 24u, 32u}) {
        Key key(n);
        for (size_t i = 0; i < n; ++i)
            key[i] = static_cast<uint8_t>(i * 37 + 1);
        jsem::MemoryOutputStream out;
        EXPECT_EQ(image->writeGZippedCipheredVoxels(out, key), ZuConstVoxels::RW_FINISHED);
        EXPECT_TRUE(out.closed());
        jsem::MemoryInputStream in(out.bytes());
        RawFormat again;
        EXPECT_EQ(again.readGZippedCipheredVoxels(in, key), ZuConstVoxels::RW_FINISHED);
        EXPECT_TRUE(in.closed());
        expectSameImage(*image, again);
    }
}

TEST(CipheredFiles, LengthsAreWholeBlocksOfAtLeastTwo) {
    // A format that writes nothing gives the smallest gzip member.
    class Empty : public RawFormat {
    public:
        using RawFormat::RawFormat;

    protected:
        int32_t writeVoxelsBase(jsem::DataOutputStream&) const override { return RW_FINISHED; }
    };
    Key key = ZuAbstVoxels::defaultPasswd();
    EXPECT_EQ(ciphered(Empty(1, 1, 1, Depth::BP8), key).size(), 32u);
    for (auto image : {sample(1, 1, 1), sample(40, 30, 2), sample(300, 200, 3)}) {
        std::string bytes = ciphered(*image, key);
        EXPECT_EQ(bytes.size() % 16, 0u);
        EXPECT_GE(bytes.size(), 32u);
        // 16 times (the gzip member's length / 16 rounded down, plus 1).
        jsem::MemoryOutputStream gz;
        image->writeGZippedVoxels(gz);
        EXPECT_EQ(bytes.size(), 16 * (gz.bytes().size() / 16 + 1));
    }
}

// openssl deciphers the file and gzip unpacks it into the bytes of the same
// image written plain; and the other way round.
TEST(CipheredFiles, TheLayoutIsAesEcbAroundGzip) {
    TempDir dir;
    auto image = sample(17, 9, 2);
    const std::string plain = plainBytes(*image);
    struct Case {
        size_t keyBytes;
        const char* cipher;
    } cases[] = {{16, "-aes-128-ecb"}, {24, "-aes-192-ecb"}, {32, "-aes-256-ecb"}};
    for (const auto& c : cases) {
        Key key = ZuAbstVoxels::defaultPasswd();
        key.resize(c.keyBytes, 0x5a);
        std::string hexKey = toHex(std::string(key.begin(), key.end()));
        image->writeGZippedCipheredVoxels(dir.file("c"), key);
        auto dec =
            testsupport::runCommand({"openssl", "enc", "-d", c.cipher, "-K", hexKey}, readAll(dir.file("c")));
        ASSERT_EQ(dec.status, 0) << dec.err;
        EXPECT_EQ(dec.out.substr(0, 10), fromHex("1f8b0800000000000000"));
        auto unz = testsupport::runCommand({"gzip", "-dc"}, dec.out);
        ASSERT_EQ(unz.status, 0) << unz.err;
        EXPECT_EQ(unz.out, plain) << c.cipher;

        // A file made by gzip and openssl reads back.
        auto gz = testsupport::runCommand({"gzip", "-c"}, plain);
        ASSERT_EQ(gz.status, 0);
        auto enc = testsupport::runCommand({"openssl", "enc", "-e", c.cipher, "-K", hexKey}, gz.out);
        ASSERT_EQ(enc.status, 0) << enc.err;
        writeAll(dir.file("made"), enc.out);
        RawFormat back;
        EXPECT_EQ(back.readGZippedCipheredVoxels(dir.file("made"), key), ZuConstVoxels::RW_FINISHED);
        expectSameImage(*image, back);
    }
}

TEST(CipheredFiles, PlainReadingSeesOnlyCipheredBytes) {
    TempDir dir;
    auto image = sample();
    image->writeVoxelss(dir.file("x.gz"));
    RawFormat back;
    EXPECT_THROW(back.readVoxels(dir.file("x.gz")), jsem::IOError);
    EXPECT_EQ(back.hookCalls, 0);
}

TEST(CipheredFiles, BadKeysFailBeforeAnythingIsReadOrEmptied) {
    TempDir dir;
    auto image = sample();
    image->writeVoxelss(dir.file("keep"));
    const std::string kept = readAll(dir.file("keep"));
    struct Case {
        Key key;
        bool emptyKey;
    } cases[] = {{{}, true}, {Key(15, 1), false}, {Key(17, 1), false}, {Key(64, 1), false}};
    for (const auto& c : cases) {
        auto expectRefused = [&](auto&& call) {
            if (c.emptyKey)
                EXPECT_THROW(call(), jsem::InvalidArgument);
            else
                EXPECT_THROW(call(), ZuInvalidKeyException);
        };
        jsem::MemoryInputStream in(kept);
        RawFormat back;
        expectRefused([&] { back.readGZippedCipheredVoxels(in, c.key); });
        EXPECT_EQ(in.remaining(), kept.size());
        EXPECT_EQ(back.hookCalls, 0);
        expectRefused([&] { back.readGZippedCipheredVoxels(dir.file("keep"), c.key); });
        jsem::MemoryOutputStream out;
        expectRefused([&] { image->writeGZippedCipheredVoxels(out, c.key); });
        EXPECT_TRUE(out.bytes().empty());
        // The file a refused write names keeps what it held.
        expectRefused([&] { image->writeGZippedCipheredVoxels(dir.file("keep"), c.key); });
        EXPECT_EQ(readAll(dir.file("keep")), kept);
    }
}

TEST(CipheredFiles, DamagedFilesAreFailures) {
    Key key = ZuAbstVoxels::defaultPasswd();
    Key wrong = key;
    wrong[15] ^= 1;
    auto image = sample(30, 20, 2);
    const std::string good = ciphered(*image, key);
    struct Case {
        const char* what;
        std::string bytes;
        Key key;
    } cases[] = {
        {"wrong key", good, wrong},
        {"plain gzip",
         [&] {
             jsem::MemoryOutputStream gz;
             image->writeGZippedVoxels(gz);
             return gz.bytes();
         }(),
         key},
        {"cut by a block", good.substr(0, good.size() - 16), key},
        {"not whole blocks", good.substr(0, good.size() - 5), key},
        {"empty", "", key},
    };
    for (const auto& c : cases) {
        jsem::MemoryInputStream in(c.bytes);
        RawFormat back;
        EXPECT_THROW(back.readGZippedCipheredVoxels(in, c.key), jsem::IOError) << c.what;
    }
    // A wrong key is found in the gzip layer, before the format's hook runs.
    jsem::MemoryInputStream in(good);
    RawFormat back;
    EXPECT_THROW(back.readGZippedCipheredVoxels(in, wrong), jsem::IOError);
    EXPECT_EQ(back.hookCalls, 0);
}

// A write whose format fails passes the failure on and leaves no last
// block, so what was written never deciphers into a whole image.
TEST(CipheredFiles, AFailedWriteDoesNotLookFinished) {
    Key key = ZuAbstVoxels::defaultPasswd();
    BrokenFormat broken(2, 2, 1, Depth::BP8);
    jsem::MemoryOutputStream out;
    EXPECT_THROW(broken.writeGZippedCipheredVoxels(out, key), jsem::IOError);
    EXPECT_FALSE(out.closed());
    jsem::MemoryInputStream in(out.bytes());
    RawFormat back;
    EXPECT_THROW(back.readGZippedCipheredVoxels(in, key), jsem::IOError);

    TempDir dir;
    EXPECT_THROW(broken.writeVoxelss(dir.file("broken")), jsem::IOError);
    EXPECT_THROW(back.readVoxelss(dir.file("broken")), jsem::IOError);
}

// "-" and no path are the standard streams; a child process keeps the test
// program's own handles untouched.
TEST(CipheredFiles, DashIsTheStandardStreams) {
    TempDir dir;
    auto image = sample();
    const std::string out = dir.file("stdout"), expected = dir.file("expected");
    image->writeVoxelss(expected);
    for (bool nullPath : {false, true}) {
        const Path path = nullPath ? Path() : Path("-");
        auto write = [&] {
            int status = image->writeVoxelss(path) == ZuConstVoxels::RW_FINISHED ? 0 : 2;
            // The standard output is closed now: later writes reach no file.
            (void)!::write(1, "x", 1);
            return status;
        };
        EXPECT_EQ(testsupport::inChildWithFd(1, out, write), 0);
        EXPECT_EQ(readAll(out), readAll(expected));

        auto read = [&] {
            RawFormat back;
            back.readVoxelss(path);
            return back.getValue(4, 3, 2) == image->getValue(4, 3, 2) && back.zsize() == 3 ? 0 : 2;
        };
        EXPECT_EQ(testsupport::inChildWithFd(0, expected, read), 0);
    }
}
