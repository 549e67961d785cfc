// The Base64 coder against the RFC 4648 vectors and the system's base64,
// its line forms and the failures of malformed input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/io/_Base64Coder.hpp"

using namespace zupkg::fund::io;

namespace {
std::vector<uint8_t> bytesOf(std::string_view s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
std::string textOf(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// The decoded text, or the failure's dotted name and message.
std::string decoded(const std::function<std::vector<uint8_t>()>& decode) {
    try {
        // The brackets tell a successful empty result, "<>", from a failure text.
        return "<" + textOf(decode()) + ">";
    } catch (const jsem::Failure& e) {
        return e.toString();
    }
}

// Runs a shell command and returns what it prints. A failure comes back as text, so it shows up in
// the comparison that uses the result.
std::string run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    // Appends by count, because the output can be raw bytes with zeros in it and the buffer has no
    // terminator. The pipe is read to its end before pclose waits for the command.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    return status == 0 ? out : "exit status " + std::to_string(status);
}

// The failure texts in the form decoded() returns them: dotted class name, colon, message.
const std::string kLengthFailure =
    "jsem.InvalidArgument: Length of Base64 encoded input string is not a multiple of 4.";
const std::string kIllegalFailure = "jsem.InvalidArgument: Illegal character in Base64 encoded data.";
} // namespace

TEST(Base64, Rfc4648Vectors) {
    // Three bytes make four characters. One byte left over ends in "==", two end in "=", so the
    // vectors pass through each padding twice.
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_Base64Coder::encode(bytesOf(c.text)), c.encoded);
        EXPECT_EQ(_Base64Coder::encodeString(c.text), c.encoded);
        EXPECT_EQ(textOf(_Base64Coder::decode(std::string_view(c.encoded))), c.text);
        EXPECT_EQ(_Base64Coder::decodeString(c.encoded), c.text);
    }
    // Strings are encoded as their UTF-8 bytes: this letter is two bytes, hence one "=".
    EXPECT_EQ(_Base64Coder::encodeString("é"), "w6k=");
    EXPECT_EQ(_Base64Coder::decodeString("w6k="), "é");
}

TEST(Base64, AgreesWithTheSystemBase64) {
    jsem::Random48 random(4648);
    // 10247 bytes leave 2 over when divided by 3 and 44 when divided by 57, so both the padding
    // and a short last line are exercised.
    std::vector<uint8_t> bytes(10 * 1024 + 7);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random.nextInt(256));
    testsupport::TempDir dir;
    const std::string path = dir.file("random.bin");
    testsupport::writeAll(path, textOf(bytes));

    // Lines of 76 characters are the default of encodeLines, and both sides end the last line with
    // a break too.
    const std::string lines = run("base64 -w 76 '" + path + "'");
    EXPECT_EQ(ZuIOMacro::encodeBase64(bytes), lines);
    EXPECT_EQ(_Base64Coder::encodeLines(bytes), lines);
    EXPECT_EQ(_Base64Coder::encode(bytes), run("base64 -w 0 '" + path + "'"));
    EXPECT_EQ(ZuIOMacro::decodeBase64(lines), bytes);

    // And the other way: the system decodes what we wrote.
    const std::string encodedPath = dir.file("random.b64");
    // The carriage returns are removed before the system decodes, since base64 -d passes over
    // newlines only.
    testsupport::writeAll(
        encodedPath, _Base64Coder::encodeLines(bytes, 0, static_cast<int32_t>(bytes.size()), 64, "\r\n"));
    EXPECT_EQ(run("tr -d '\\r' < '" + encodedPath + "' | base64 -d"), textOf(bytes));
}

TEST(Base64, LineForms) {
    // 57 bytes are 19 groups of three, exactly one line of 76 characters. A full line must not be
    // followed by an empty one; the 58th byte below opens a line of its own.
    const std::vector<uint8_t> b57(57, 'x');
    const std::string line57 = _Base64Coder::encode(b57);
    ASSERT_EQ(line57.size(), 76u);
    EXPECT_EQ(_Base64Coder::encodeLines(b57), line57 + "\n");

    std::vector<uint8_t> b58 = b57;
    b58.push_back('y');
    EXPECT_EQ(_Base64Coder::encodeLines(b58), line57 + "\n" + "eQ==\n");
    // No bytes give no line at all, not even a lone separator.
    EXPECT_EQ(_Base64Coder::encodeLines(std::vector<uint8_t>{}), "");
    EXPECT_EQ(ZuIOMacro::encodeBase64({}), "");

    // Each line is encoded on its own, with its own padding; a block length
    // that is no multiple of 3 leaves padding inside the joined text.
    const std::vector<uint8_t> abc = bytesOf("abcdefghij");
    // A line length of 10 allows 10 * 3 / 4 = 7 bytes, so "abcdefg" is encoded as 12 characters
    // with its padding and "hij" follows. Joined again, the "==" stands in the middle and is
    // refused.
    const std::string tens = _Base64Coder::encodeLines(abc, 0, 10, 10, "\n");
    EXPECT_EQ(tens, "YWJjZGVmZw==\naGlq\n");
    EXPECT_EQ(decoded([&] { return _Base64Coder::decodeLines(tens); }), kIllegalFailure);
    EXPECT_EQ(decoded([&] { return _Base64Coder::decodeLines("YWJjZGVmZw==\r\n aGlq\n"); }), kIllegalFailure);
    // The arguments after the data are offset, length, line length and separator. Length 2 leaves
    // 2 * 3 / 4 = 1 byte a line, here for c, d and e.
    EXPECT_EQ(_Base64Coder::encodeLines(abc, 2, 3, 2, "\n"), "Yw==\nZA==\nZQ==\n");

    // These lengths leave no whole byte for a line (1 * 3 / 4 = 0), so encoding could never
    // advance. The failure carries no message.
    for (int32_t bad : {1, 0, -4}) {
        try {
            _Base64Coder::encodeLines(abc, 0, 3, bad, "\n");
            ADD_FAILURE() << bad;
        } catch (const jsem::InvalidArgument& e) {
            EXPECT_FALSE(e.message().has_value()) << bad;
        }
    }
}

TEST(Base64, Decoding) {
    // decode takes the text as it is; decodeLines first drops spaces, tabs, CR and LF, but not a
    // vertical tab, which therefore counts toward the length. Length is counted in characters, not
    // UTF-8 bytes. "====" is padding alone and gives nothing, while "Y===" has just six bits, too
    // few for a byte.
    struct Case {
        std::string text;
        std::string plain;     // what decode gives
        std::string fromLines; // what decodeLines gives
    } cases[] = {
        {"YWJj", "<abc>", "<abc>"},
        {"YWI=", "<ab>", "<ab>"},
        {"YQ==", "<a>", "<a>"},
        {"====", "<>", "<>"},
        {"", "<>", "<>"},
        // Bits of the last character that reach no byte are ignored.
        {"YR==", "<a>", "<a>"},
        {"YWJjZ", kLengthFailure, kLengthFailure},
        {"Y===", kIllegalFailure, kIllegalFailure},
        {"YW=j", kIllegalFailure, kIllegalFailure},
        {"YW-j", kIllegalFailure, kIllegalFailure},
        // Four characters, one of them above code 127.
        {"YWé=", kIllegalFailure, kIllegalFailure},
        {"YW\r\nJj", kLengthFailure, "<abc>"},
        {"Y W J j", kLengthFailure, "<abc>"},
        {"\tYWJj \n", kLengthFailure, "<abc>"},
        {"YW\vJj", kLengthFailure, kLengthFailure},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded([&] { return _Base64Coder::decode(std::string_view(c.text)); }), c.plain) << c.text;
        EXPECT_EQ(decoded([&] { return _Base64Coder::decodeLines(c.text); }), c.fromLines) << c.text;
    }

    // Offset and length pick YWJj out of eight units; offset 6 with length 4 would end at 10. The
    // whole text has a valid length, so there it is the dots that fail.
    const std::u16string units = u"..YWJj..";
    EXPECT_EQ(textOf(_Base64Coder::decode(units, 2, 4)), "abc");
    EXPECT_THROW(_Base64Coder::decode(units, 6, 4), jsem::IndexError);
    EXPECT_THROW(_Base64Coder::decode(units, -1, 4), jsem::IndexError);
    EXPECT_EQ(decoded([&] { return _Base64Coder::decode(units); }), kIllegalFailure);

    const std::vector<uint8_t> bytes = bytesOf("xfooy");
    EXPECT_EQ(_Base64Coder::encode(bytes, 1, 3), "Zm9v");
    // With a single number the argument is a length from the start, not an offset: this encodes
    // "xf".
    EXPECT_EQ(_Base64Coder::encode(bytes, 2), "eGY=");
    EXPECT_THROW(_Base64Coder::encode(bytes, 3, 3), jsem::IndexError);
    EXPECT_THROW(_Base64Coder::encode(bytes, 6), jsem::IndexError);
    EXPECT_THROW(_Base64Coder::encodeLines(bytes, 4, 2, 76, "\n"), jsem::IndexError);
}
