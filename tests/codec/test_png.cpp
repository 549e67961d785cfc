// PNG decoding: every kind of PNG (bit depths, grey, palette, alpha and
// transparency chunks, 16-bit, interlaced, every row filter), written by a
// small independent encoder in Python, decoded pixel for pixel as that
// encoder says the picture is and as Qt's PNG reader decodes it; and damaged
// or truncated files as failures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codec/ImageCodec.hpp"
#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"

namespace {

// Writes one PNG per kind named on the command line, into the directory
// given first: KIND is colour type, bit depth, then flags (i: interlaced,
// t: a transparency chunk, g: a gamma chunk, c: an ancillary chunk with a
// bad CRC). Rows cycle through the five filters.
const char* kEncoder = R"(
import sys, struct, zlib, random

def chunk(kind, data, good=True):
    crc = zlib.crc32(kind + data) & 0xffffffff
    if not good:
        crc ^= 1
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', crc)

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)

def filtered(rows, bpp):
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b''
    for n, row in enumerate(rows):
        f = n % 5
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            line.append((x - pred) & 0xff)
        out += bytes([f]) + line
        prev = row
    return bytes(out)

def pack(samples, depth):
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(samples), per):
        byte = 0
        group = samples[i:i + per]
        for j in range(per):
            byte = (byte << depth) | (group[j] if j < len(group) else 0)
        out.append(byte)
    return bytes(out)

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}

def write(path, colour, depth, flags, w=37, h=23):
    rng = random.Random(colour * 100 + depth * 7 + len(flags))
    ch = CHANNELS[colour]
    top = (1 << depth) - 1
    palette = 1 << depth if colour == 3 else 0
    pixels = [[[rng.randint(0, top) for _ in range(ch)] for _ in range(w)] for _ in range(h)]
    # Some runs of equal pixels, so that the colour key below matches some.
    for y in range(h):
        for x in range(0, w, 5):
            pixels[y][x] = list(pixels[0][0])
    bpp = max(1, ch * depth // 8)
    passes = ADAM7 if 'i' in flags else [(0, 0, 1, 1)]
    raw = b''
    for x0, y0, dx, dy in passes:
        rows = []
        for y in range(y0, h, dy):
            xs = range(x0, w, dx)
            if not xs:
                continue
            rows.append(pack([s for x in xs for s in pixels[y][x]], depth))
        if rows and rows[0]:
            raw += filtered(rows, bpp)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 1 if 'i' in flags else 0))
    if 'g' in flags:
        png += chunk(b'gAMA', struct.pack('>I', 100000))
    if 'c' in flags:
        png += chunk(b'tEXt', b'Comment\x00damaged', good=False)
    plte = bytes(rng.randint(0, 255) for _ in range(3 * palette))
    if palette:
        png += chunk(b'PLTE', plte)
    trns = b''
    if 't' in flags:
        if colour == 3:
            trns = bytes(rng.randint(0, 255) for _ in range(palette // 2 + 1))
        else:
            trns = b''.join(struct.pack('>H', s) for s in pixels[0][0])
        png += chunk(b'tRNS', trns)
    # What the picture is, as 0xAARRGGBB words: samples scaled to 8 bits
    # (16-bit ones rounded to nearest), palette entries looked up, the
    # transparency chunk applied.
    def eight(v):
        return (v * 255 + 32767) // 65535 if depth == 16 else v * 255 // top
    argb = bytearray()
    for y in range(h):
        for x in range(w):
            p = pixels[y][x]
            if colour == 3:
                r, g, b = plte[3 * p[0]:3 * p[0] + 3]
                a = trns[p[0]] if p[0] < len(trns) else 255
            else:
                grey = colour in (0, 4)
                r, g, b = (eight(p[0]),) * 3 if grey else (eight(p[0]), eight(p[1]), eight(p[2]))
                a = eight(p[-1]) if colour in (4, 6) else 255
                if 't' in flags and p == pixels[0][0]:
                    a = 0
            argb += struct.pack('<I', a << 24 | r << 16 | g << 8 | b)
    open(path[:-4] + '.argb', 'wb').write(argb)
    data = zlib.compress(raw, 6)
    # The image data in two chunks, as encoders often write it.
    half = len(data) // 2
    png += chunk(b'IDAT', data[:half]) + chunk(b'IDAT', data[half:]) + chunk(b'IEND', b'')
    open(path, 'wb').write(png)

for kind in sys.argv[2:]:
    colour, depth, flags = kind.split('-')
    write(sys.argv[1] + '/' + kind + '.png', int(colour), int(depth), flags)
)";

// The name serves both as the encoder's argument and as the stem of the two files it writes,
// name.png and name.argb. The second dash must stay even without flags, because the script splits
// the name into exactly three parts: "3-4-it" is colour type 3, depth 4, flags "it".
struct Kind {
    const char* name; // colour type - bit depth - flags
    const char* what;
    // Qt's reader, the earlier decoder, as a second oracle: it blackens
    // colour-keyed 8-bit grey pixels and leaves colour-keyed 16-bit RGB ones
    // a little opaque, which the new decoder does not copy.
    bool qtAgrees = true;
};
// A new row here is enough to have a kind written and compared, since the set-up and the first
// test both walk this table. Interlaced kinds restart the filter cycle in each pass. Palette kinds
// with "t" give alpha to just over half of the entries, 9 of 16 at 4 bits, and the rest must
// decode as opaque.
const Kind kKinds[] = {
    {"0-1-", "1-bit grey"},
    {"0-2-", "2-bit grey"},
    {"0-4-", "4-bit grey"},
    {"0-8-", "8-bit grey"},
    {"0-16-", "16-bit grey"},
    {"0-8-t", "8-bit grey with a colour key", false},
    {"0-16-t", "16-bit grey with a colour key"},
    {"3-1-", "1-bit palette"},
    {"3-2-", "2-bit palette"},
    {"3-4-", "4-bit palette"},
    {"3-8-", "8-bit palette"},
    {"3-4-t", "4-bit palette with transparency"},
    {"3-8-t", "8-bit palette with transparency"},
    {"4-8-", "grey and alpha"},
    {"4-16-", "16-bit grey and alpha"},
    {"2-8-", "RGB"},
    {"2-8-t", "RGB with a colour key"},
    {"2-16-", "16-bit RGB"},
    {"2-16-t", "16-bit RGB with a colour key", false},
    {"6-8-", "RGBA"},
    {"6-16-", "16-bit RGBA"},
    {"2-8-i", "interlaced RGB"},
    {"0-1-i", "interlaced 1-bit grey"},
    {"3-4-it", "interlaced 4-bit palette with transparency"},
    {"0-16-i", "interlaced 16-bit grey"},
    {"6-16-i", "interlaced 16-bit RGBA"},
    {"6-8-i", "interlaced RGBA"},
    {"2-8-g", "RGB with a gamma chunk"},
    {"2-8-c", "RGB with a damaged comment"},
};

// What the platform's pictures were before: Qt's reader, as 0xAARRGGBB.
codec::RgbImage qtDecoded(const std::string& bytes) {
    // The buffer refers to this array and does not copy it, so the array must stay alive until the
    // reader is done.
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    QImage image = reader.read();
    codec::RgbImage out;
    // A file Qt can't read gives a picture of width 0, which the caller's width check turns into a
    // failure.
    if (image.isNull()) return out;
    // Qt may return indexed, grey or 16-bit images depending on the file. Converting to one 32-bit
    // format without premultiplied alpha makes each row readable as 0xAARRGGBB words below.
    image = image.convertToFormat(QImage::Format_ARGB32);
    out.width = image.width();
    out.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        out.pixels.insert(out.pixels.end(), row, row + image.width());
    }
    return out;
}

// The CRC that PNG chunks carry, the same as zlib.crc32 in the script: it starts from all ones and
// is inverted at the end. Bytes are taken as unsigned, as a negative char would be sign-extended
// and change the upper 24 bits.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied just when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its integers: 5000 is 0x1388 and becomes 00 00 13 88.
// The cast keeps the low eight bits of each shift.
std::string bigEndian(uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift);
    return out;
}

// The length counts the data alone, while the CRC covers type and data. A chunk therefore takes 12
// bytes more than its data.
std::string chunkOf(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32Of(type + data));
}

// The encoder runs once for the whole suite and the tests share its directory. They must leave the
// files as they are; bytesOf returns a string of its own each time, so a test can damage that
// freely.
class PngKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir();
        // The script expects the directory as its first argument and the kinds after it.
        std::vector<std::string> args{dir->path().string()};
        for (const Kind& k : kKinds)
            args.emplace_back(k.name);
        // One Python process writes all kinds. Its random generator is seeded from colour type,
        // depth and number of flags, so a given Python produces the same pictures on each run and
        // a failure can be repeated.
        const auto r = testsupport::runPython(kEncoder, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string bytesOf(const std::string& kind) {
        return testsupport::readAll(dir->file(kind + ".png"));
    }
    static testsupport::TempDir* dir;
};
testsupport::TempDir* PngKinds::dir = nullptr;

} // namespace

TEST_F(PngKinds, EachKindDecodesToTheEncodersPixels) {
    for (const Kind& k : kKinds) {
        const std::string bytes = bytesOf(k.name);
        const std::string words = testsupport::readAll(dir->file(std::string(k.name) + ".argb"));
        codec::RgbImage expected{37, 23, std::vector<uint32_t>(words.size() / 4)};
        // A const view of the same picture, so that its address has the type const RgbImage* like
        // that of qt. The two pairs in the loop below need one common type for the braced list to
        // compile.
        const codec::RgbImage& encoder = expected;
        // The script packs the words in little-endian order, so a plain copy yields the right
        // values on a little-endian machine.
        std::memcpy(expected.pixels.data(), words.data(), words.size());
        // Guards the indexing below, which relies on 851 words. The odd width leaves packed rows
        // with a partly used last byte, 37 = 4 * 8 + 5 at 1 bit, and 23 rows take each of the five
        // filters at least four times when not interlaced.
        ASSERT_EQ(expected.pixels.size(), 37u * 23u) << k.what;
        const std::optional<codec::RgbImage> got = codec::decodeImage(bytes);
        ASSERT_TRUE(got) << k.what;
        ASSERT_EQ(got->width, 37) << k.what;
        ASSERT_EQ(got->height, 23) << k.what;
        const codec::RgbImage qt = qtDecoded(bytes);
        // Checked for the kinds where Qt's pixels differ as well: Qt must still be able to read
        // the file, which confirms that the encoder wrote a readable PNG.
        ASSERT_EQ(qt.width, 37) << k.what << ": Qt did not read the file";
        for (const auto& [oracle, name] : {std::pair{&encoder, "the encoder"}, std::pair{&qt, "Qt"}}) {
            if (oracle == &qt && !k.qtAgrees) continue;
            // The count goes up just on a mismatch, because the increment stands behind the && of
            // the comparison, and first keeps the index of the earliest one. Index 80 would be
            // reported as (6, 2), from 80 % 37 and 80 / 37.
            int differing = 0;
            size_t first = 0;
            for (size_t i = 0; i < got->pixels.size(); ++i)
                if (got->pixels[i] != oracle->pixels[i] && differing++ == 0) first = i;
            EXPECT_EQ(differing, 0) << k.what << " against " << name << ": first at (" << first % 37 << ", "
                                    << first / 37 << "): 0x" << std::hex << got->pixels[first] << " for 0x"
                                    << oracle->pixels[first];
        }
    }
}

TEST_F(PngKinds, ThePicturesHaveWhatTheFilesSay) {
    // Independent of both decoders: the colour key makes the pixel at
    // (0, 0) transparent, a palette without transparency is opaque.
    const auto rgbKey = codec::decodeImage(bytesOf("2-8-t"));
    ASSERT_TRUE(rgbKey);
    EXPECT_EQ(rgbKey->pixels[0] >> 24, 0u);
    // The encoder copies pixel (0, 0) into every fifth column, so (5, 0) has the key colour too
    // and must be transparent as well.
    EXPECT_EQ(rgbKey->pixels[5] >> 24, 0u);
    const auto opaque = codec::decodeImage(bytesOf("3-8-"));
    ASSERT_TRUE(opaque);
    for (uint32_t p : opaque->pixels)
        ASSERT_EQ(p >> 24, 0xffu);
    // 1-bit grey is black and white only.
    const auto mono = codec::decodeImage(bytesOf("0-1-"));
    ASSERT_TRUE(mono);
    for (uint32_t p : mono->pixels)
        ASSERT_TRUE(p == 0xff000000u || p == 0xffffffffu) << std::hex << p;
}

TEST_F(PngKinds, DamagedAndTruncatedFilesFail) {
    const std::string good = bytesOf("2-8-");
    // The end chunk has no data, so it is 12 bytes long: length, type and CRC. This is the offset
    // where it starts.
    const size_t iend = good.size() - 12;
    // The search finds the chunk's type, and the length field before it takes four bytes, so this
    // is where the chunk itself starts.
    const size_t firstData = good.find("IDAT") - 4;
    std::string badCrc = good;
    // Skips the length and type and flips one bit in the fourth data byte. The stored CRC stays as
    // it was and no longer matches.
    badCrc[firstData + 8 + 3] ^= 0x40; // inside the first image data chunk
    std::string badHeader = good;
    // Index 24 follows the 8-byte signature, the header's length and type, and the width and
    // height.
    badHeader[8 + 8 + 8] = 3; // bit depth 3
    // A sound header claiming 5000 x 5000 pixels over the small picture's data.
    std::string huge =
        good.substr(0, 8) +
        chunkOf("IHDR", bigEndian(5000) + bigEndian(5000) + std::string("\x08\x02\x00\x00\x00", 5)) +
        good.substr(firstData);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cuts move from the header towards the end of the file. Cutting at 20 leaves the width
    // but not the height, and cutting at iend - 1 loses a single CRC byte. With the cut at iend
    // the image data is whole, yet the missing end chunk must still count as a failure.
    const Case cases[] = {
        {"cut inside the header", good.substr(0, 20)},
        {"cut after the header", good.substr(0, firstData)},
        {"cut inside the image data", good.substr(0, firstData + 40)},
        {"cut inside the last image data's CRC", good.substr(0, iend - 1)},
        {"cut before the end chunk", good.substr(0, iend)},
        {"a damaged image data chunk", badCrc},
        {"a bit depth of 3", badHeader},
        {"more pixels than the data can hold", huge},
    };
    for (const Case& c : cases) {
        // Returning at all is the failure here, whether with a picture or with an empty result:
        // once the bytes begin as a PNG, damage has to be reported as an IOError whose message
        // starts with "PNG: ".
        try {
            codec::decodeImage(c.bytes);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(e.message().value_or("").rfind("PNG: ", 0), 0u) << c.what << ": " << e.what();
        }
    }
    // Refused from the header, before any storage for the pixels, also when
    // a short image data chunk claims a length far past the file's end.
    std::string claimed = huge;
    // Searched again in the new string. The replacement below swaps four bytes for four, so just
    // the claimed length changes and the file keeps its size.
    const size_t data = claimed.find("IDAT") - 4;
    // About 1.8 thousand million bytes, still below the 2^31 - 1 that PNG permits for a chunk
    // length. The value is legal by itself and can be refused only by comparing it with the bytes
    // present.
    claimed.replace(data, 4, bigEndian(0x6b000062));
    // At 8-bit RGB the claimed picture needs 5000 * (1 + 15000) = 75005000 bytes of filtered rows.
    // Deflate expands by a factor of about 1032 at most, and the small picture has just 23 * 112 =
    // 2576 raw bytes, so its compressed data can't fill that. The header's CRC was recomputed by
    // chunkOf, so the refusal has to come from the size.
    for (const std::string& bytes : {huge, claimed}) {
        try {
            codec::decodeImage(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const jsem::IOError& e) {
            // The whole message is compared, so that neither a CRC error nor a truncation error
            // can pass for the size check.
            EXPECT_EQ(e.message(), "PNG: the image data is too short for 5000 x 5000 pixels");
        }
    }
}
