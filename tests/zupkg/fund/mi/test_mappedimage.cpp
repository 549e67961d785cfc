// The mapped image as a class: comments and history, extra elements, the
// buffer kinds, the static file functions and the help text.
#include <gtest/gtest.h>

#include <filesystem>

#include "MiTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Regex.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mi/HelpMI.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuInvalidZSliceException.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

using namespace zupkg::fund::mi;
using mitest::readInto;
using mitest::toBytes;
using testsupport::toHex;
using Depth = ZuConstVoxels::Depth;

namespace {

// The element holds a single value, so with its key and length field it takes 10 bytes on a
// stream: 2 for the key, 4 for the length and 4 for the value.
std::shared_ptr<ZuMIElement> intElement(int32_t key, int32_t value) {
    return std::make_shared<ZuMIIntArray>(key, std::make_shared<std::vector<int32_t>>(1, value));
}

// Cuts the text at each line feed and drops the feed itself. "a\nb\n" gives "a" and "b", and start
// ends at 4, the size of the text. Text after the last feed would not be in the result, so the
// check at the end reports it. An empty text gives no lines and passes.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The step to at + 1 runs after the body, so the body still cuts from the old start.
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the text ends with a line separator";
    return lines;
}

} // namespace

TEST(MappedImage, CommentsJoinAndHistoryLines) {
    ZuMappedImage image(2, 2, 1, Depth::BP8);
    // A new image has no comment at all, which is an empty optional and not an empty string.
    EXPECT_FALSE(image.getCmt());
    image.addCmt(std::optional<std::string>());
    EXPECT_FALSE(image.getCmt()) << "an absent text adds nothing";
    image.addCmt("a");
    image.addCmt("b");
    EXPECT_EQ(image.getCmt(), "ab");

    // The missing third argument must show up in the history line as the word null instead of
    // being skipped.
    std::vector<std::optional<std::string>> args = {"-x", "1", std::nullopt};
    image.addArgs("tool", &args);
    std::string cmt = *image.getCmt();
    // "At <date>, tool -x 1 null" and the line separator.
    auto history =
        jsem::Regex::compile("ab"
                             "At [A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2} \\S+ \\d{4}, "
                             "tool -x 1 null\n");
    // The pattern begins with the earlier comment "ab", so the history line must be appended
    // directly to it, with no separator in between. The date can differ on each run and is matched
    // by its shape.
    EXPECT_TRUE(history->matches(cmt)) << cmt;
    // With neither a tool name nor arguments the line still gets its date, and it ends right after
    // the comma. The (?s) in the next pattern lets the dot cross line feeds, so that it can
    // swallow the first history line.
    image.addArgs(std::nullopt, nullptr);
    EXPECT_TRUE(jsem::Regex::compile("(?s).*\nAt [^\n]*,\n")->matches(*image.getCmt())) << *image.getCmt();

    // Comments of another image, or of none.
    ZuMappedImage other(1, 1, 1, Depth::BP8);
    // The comment is found through the class itself and also through a plain ZuConstVoxels
    // reference. The memory buffer in the third call has none and adds nothing, so the text
    // arrives exactly twice.
    other.addCmt(image);
    other.addCmt(static_cast<const ZuConstVoxels&>(image));
    other.addCmt(
        static_cast<const ZuConstVoxels&>(zupkg::fund::voxels::ZuMemoryVoxelBufferm(1, 1, 1, Depth::BP8)));
    EXPECT_EQ(other.getCmt(), *image.getCmt() + *image.getCmt());
}

TEST(MappedImage, ElementsKeysAndLists) {
    ZuMappedImage image(1, 1, 1, Depth::BP8);
    // Both ends of the reserved range, -1023 and 1023, are refused just like the keys inside it. A
    // refused element must not stay behind in the list, which the lookup of key 3 checks.
    for (int32_t key : {3, 0, -1023, 1023, 500}) {
        EXPECT_THROW(image.addElement(intElement(key, 1)), ZuInvalidMIKeyException) << key;
    }
    EXPECT_FALSE(image.getElement(3));
    try {
        image.addElement(intElement(7, 1));
    } catch (const ZuInvalidMIKeyException& e) {
        EXPECT_EQ(e.message(),
                  std::string("MIKey 7 が使用されていますが，(-1023, 1023)内の MIKey はシステム予約です．"));
    }
    // Elements a and c share the key 1024. Adding a duplicate is allowed, and a lookup gives the
    // one added first. The comparisons are between pointers, so they ask for the same object and
    // not for equal content.
    auto a = intElement(1024, 1), b = intElement(-1024, 2), c = intElement(1024, 3);
    image.addElement(a);
    image.addElement(b);
    image.addElement(c);
    EXPECT_EQ(image.getElement(1024), a) << "the first with the key";
    EXPECT_EQ(image.getElement(-1024), b);
    EXPECT_FALSE(image.getElement(2000));

    // Making the buffer anew drops the elements and the comment.
    image.addCmt("gone");
    image.makeVoxels(10, 10, 1, Depth::BP8);
    EXPECT_FALSE(image.getCmt());
    EXPECT_FALSE(image.getElement(1024));
    // The sum is 16 bytes of tag, 18 of size element (key 2, length 4, three integers 12), 6 of
    // buffer key and length, and 100 voxels. A comment or element that outlived makeVoxels would
    // make the stream longer than these 140 bytes.
    EXPECT_EQ(toBytes(image).size(), 16u + 18 + 6 + 100);

    // Copying lists: a present empty list replaces, an absent one changes nothing.
    ZuMappedImage source(1, 1, 1, Depth::BP8), target(1, 1, 1, Depth::BP8);
    source.addElement(a);
    target.addElement(b);
    // A new image to which nothing was added has no list, so target keeps b. The later call with
    // source brings a list, and that one takes the place of the old list: b is gone afterwards.
    target.addExtraDataOf(ZuMappedImage(1, 1, 1, Depth::BP8));
    EXPECT_EQ(target.getElement(-1024), b);
    target.addExtraDataOf(&source);
    EXPECT_EQ(target.getElement(1024), a) << "shared, not copied";
    EXPECT_FALSE(target.getElement(-1024));
    // A null source and the image itself as source must both leave the list as it is. The second
    // case matters because replacing a list by itself could otherwise empty it.
    target.addExtraDataOf(nullptr);
    target.addExtraDataOf(&target);
    EXPECT_EQ(target.getElement(1024), a);
    // The new element has the key of a and stands behind it, so the lookup in target still ends at
    // a.
    source.addElement(c);
    EXPECT_EQ(target.getElement(1024), a);
}

TEST(MappedImage, CommentsElementsAndHistorySurviveFiles) {
    testsupport::TempDir dir;
    ZuMappedImage image(3, 2, 2, Depth::BP16);
    // The marked voxel is the last one of the volume. A wrong size, slice order or byte order
    // would move or change it.
    image.setValue(2, 1, 1, -12345);
    image.addCmt("scan 1\n");
    std::vector<std::optional<std::string>> args = {"-size", "3"};
    image.addArgs("vistra", &args);
    image.addElement(intElement(5000, 77));

    for (const char* name : {"a.mi", "b.MI.GZ"}) {
        std::string path = dir.file(name);
        // Form 0 calls the overload for a mapped image, form 1 the one for any ZuConstVoxels. Both
        // have to store the comment and the elements, so the second must notice what kind of image
        // it was given.
        for (int form = 0; form < 2; ++form) {
            if (form == 0)
                ZuMappedImage::write(path, image);
            else
                ZuMappedImage::write(path, static_cast<const ZuConstVoxels&>(image));
            auto back = std::make_shared<ZuMappedImage>();
            // The empty integer element is registered before the read so that key 5000 is read as
            // integers. Without it the reader would keep the data as a ZuMIByteArray, and the cast
            // below would give null.
            back->addElement(std::make_shared<ZuMIIntArray>(5000, nullptr));
            back->readVoxels(path);
            EXPECT_EQ(back->getValue(2, 1, 1), -12345) << name << form;
            EXPECT_EQ(back->getCmt(), image.getCmt()) << name << form;
            auto ints = std::dynamic_pointer_cast<ZuMIIntArray>(back->getElement(5000));
            ASSERT_TRUE(ints && ints->getInts()) << name << form;
            EXPECT_EQ(ints->getInts()->at(0), 77);
            EXPECT_EQ(ZuMappedImage::read(path)->getCmt(), image.getCmt()) << name << form;
        }
    }
    // The gzip layer has the fixed header, and gzip itself reads it back.
    std::string gz = testsupport::readAll(dir.file("b.MI.GZ"));
    // After the gzip mark 1f8b and the method 08 come zeros for the flags, the time and the rest
    // of the header. With no time stored, the header is the same on every write.
    EXPECT_EQ(toHex(gz.substr(0, 10)), "1f8b0800000000000000");
    auto gunzip = testsupport::runCommand({"gzip", "-dc"}, gz);
    EXPECT_EQ(gunzip.status, 0);
    EXPECT_EQ(gunzip.out, testsupport::readAll(dir.file("a.mi")));

    // A copy of another kind of image carries only values.
    zupkg::fund::voxels::ZuMemoryVoxelBufferm plain(2, 1, 1, Depth::BP8);
    plain.setValue(1, 0, 0, 9);
    ZuMappedImage::write(dir.file("c.mi"), static_cast<const ZuConstVoxels&>(plain));
    // The total of 42 bytes is tag, size element, buffer header and two voxels, which leaves no
    // room for a comment or another element.
    EXPECT_EQ(testsupport::readAll(dir.file("c.mi")).size(), 16u + 18 + 6 + 2);
    EXPECT_EQ(ZuMappedImage::read(dir.file("c.mi"))->getValue(1, 0, 0), 9);
}

TEST(MappedImage, StaticFunctionsRaiseTheirFailures) {
    testsupport::TempDir dir;
    EXPECT_THROW(ZuMappedImage::read(dir.file("missing.mi")), jsem::FileNotFound);
    testsupport::writeAll(dir.file("bad.mi"), "not an image at all");
    EXPECT_THROW(ZuMappedImage::read(dir.file("bad.mi")), jsem::IOError);
    EXPECT_THROW(ZuMappedImage::write(dir.file("no/such/dir.mi"), ZuMappedImage(1, 1, 1, Depth::BP8)),
                 jsem::FileNotFound);
    // Doubles can be held in memory, but the MI writer refuses this depth. That makes it a simple
    // way to bring about a write that fails although the path is good.
    ZuMappedImage doubles(1, 1, 1, Depth::BP64D);
    EXPECT_THROW(ZuMappedImage::write(dir.file("d.mi"), doubles), zupkg::fund::debug::ZuExceptionWrapper);
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.mi"))) << "a refused write leaves no partial file";
    // The same refusal is tried over an existing file. Its old content must survive, so the write
    // may neither truncate nor remove the file before the image is known to be writable.
    testsupport::writeAll(dir.file("d.mi"), "older");
    EXPECT_THROW(ZuMappedImage::write(dir.file("d.mi"), doubles), zupkg::fund::debug::ZuExceptionWrapper);
    EXPECT_EQ(testsupport::readAll(dir.file("d.mi")), "older");
}

TEST(MappedImage, StandardStreams) {
    // "-" is the standard input, which the read closes for good: in a child.
    testsupport::TempDir dir;
    ZuMappedImage image(2, 1, 1, Depth::BP8);
    image.setValue(0, 0, 0, 5);
    ZuMappedImage::write(dir.file("in.mi"), image);
    // The child puts the file in place of its standard input and reports through its exit status:
    // 0 for the right value, 1 for a wrong one, 2 when the file could not be opened. The parent's
    // standard input stays usable for the tests that follow.
    EXPECT_EXIT(
        {
            if (freopen(dir.file("in.mi").c_str(), "rb", stdin) == nullptr) std::_Exit(2);
            std::_Exit(ZuMappedImage::read(std::string("-"))->getValue(0, 0, 0) == 5 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MappedImage, BufferKindsAndArrays) {
    auto a8 = zupkg::fund::voxels::ZuArray3<int8_t>::zeros(2, 2, 1);
    ZuMappedImage on8(a8);
    EXPECT_EQ(on8.getBuffer8().data(), a8.data());
    // The array's at takes the slice first, while getValue takes it last, so at(0, 1, 1) and
    // getValue(1, 1, 0) name the same voxel.
    a8.at(0, 1, 1) = 9;
    EXPECT_EQ(on8.getValue(1, 1, 0), 9) << "the caller's array is shared";
    // An image over a typed array gives out that array type and no other, and its depth is fixed
    // by the array, so chgDepth is refused too.
    EXPECT_THROW(on8.getBuffer16(), jsem::TypeMismatch);
    EXPECT_THROW(on8.chgDepth(Depth::BP16), jsem::TypeMismatch);
    auto a16 = zupkg::fund::voxels::ZuArray3<int16_t>::zeros(1, 1, 1);
    auto a32 = zupkg::fund::voxels::ZuArray3<int32_t>::zeros(1, 1, 1);
    EXPECT_EQ(ZuMappedImage(a16).getBuffer16().data(), a16.data());
    EXPECT_EQ(ZuMappedImage(a32).getBuffer32().data(), a32.data());

    ZuMappedImage made(4, 4, 1, Depth::BP8);
    // An image made from sizes has no typed array underneath, even at 8 bits. Its depth can be
    // changed for that reason, as the next lines show.
    EXPECT_THROW(made.getBuffer8(), jsem::TypeMismatch);
    // An 8-bit voxel keeps the low byte of 300, which is 300 - 256 = 44. The later change to 16
    // bits carries over this 44 and does not bring back the lost part.
    made.setValue(0, 0, 0, 300);
    made.chgDepth(Depth::BP16);
    EXPECT_EQ(made.depth(), Depth::BP16);
    EXPECT_EQ(made.getValue(0, 0, 0), 44);

    // A buffer handed in is shared.
    auto buf = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(1, 1, 1, Depth::BP32);
    ZuMappedImage shared(buf);
    shared.setValue(0, 0, 0, 123456);
    EXPECT_EQ(buf->getValue(0, 0, 0), 123456);
    auto handle = shared.getBuffer();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ZuVoxels>>(handle));
    // The cast makes both sides pointers to the same base class, so that the comparison is about
    // one object seen through one type.
    EXPECT_EQ(std::get<std::shared_ptr<ZuVoxels>>(handle).get(), static_cast<ZuVoxels*>(buf.get()));

    // Copies hold their own values.
    ZuMappedImage copy(shared);
    copy.setValue(0, 0, 0, 1);
    EXPECT_EQ(shared.getValue(0, 0, 0), 123456);
    // Copying goes through the copy constructor above, since clone is refused for this class.
    EXPECT_THROW(shared.clone(), jsem::UnsupportedOperation);

    // A double image keeps its doubles, its own and its buffer's alike.
    ZuMappedImage doubles(2, 1, 1, Depth::BP64D);
    doubles.setDoubleValue(0, 0, 0, 2.5);
    doubles.setDoubleValue(1, 0, 0, -0.25);
    EXPECT_EQ(doubles.getDoubleValue(0, 0, 0), 2.5);
    // Without a z the read uses the current slice, which is slice 0 here. The integer read of 2.5
    // below gives 2.
    EXPECT_EQ(doubles.getDoubleValue(1, 0), -0.25);
    EXPECT_EQ(doubles.getValue(0, 0, 0), 2);
    auto doubleBuffer = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(1, 1, 1, Depth::BP64D);
    doubleBuffer->setDoubleValue(0, 0, 0, 0.125);
    EXPECT_EQ(ZuMappedImage(doubleBuffer).getDoubleValue(0, 0, 0), 0.125);
}

TEST(MappedImage, WithoutBufferSlicesAndUnsigned) {
    ZuMappedImage empty;
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_THROW(empty.getValue(0, 0, 0), jsem::NullReference);
    EXPECT_THROW(empty.xsize(), jsem::NullReference);
    // The temporary stream lives until the end of the full expression, so the reference stays
    // valid for the whole call.
    EXPECT_THROW(
        empty.writeVoxels(static_cast<jsem::OutputStream&>(*std::make_unique<jsem::MemoryOutputStream>())),
        jsem::NullReference);

    ZuMappedImage volume(2, 2, 3, Depth::BP8);
    volume.setValue(1, 1, 2, 7);
    // fixZ chooses the slice that the two-argument getValue reads. With three slices the valid
    // numbers are 0 to 2, so 3 and -1 are the nearest values outside.
    volume.fixZ(2);
    EXPECT_EQ(volume.getValue(1, 1), 7);
    EXPECT_THROW(volume.fixZ(3), zupkg::fund::pixels::ZuInvalidZSliceException);
    EXPECT_THROW(volume.fixZ(-1), zupkg::fund::pixels::ZuInvalidZSliceException);
    volume.clear();
    EXPECT_FALSE(volume.isAvailable());

    ZuUnsignedMappedImage u(1, 1, 1, Depth::BP8);
    // The voxel holds the byte ff. The unsigned image reads it as 255, and the signed image that
    // reads the same byte back below gives -1.
    u.setValue(0, 0, 0, -1);
    EXPECT_EQ(u.getValue(0, 0, 0), 255);
    EXPECT_EQ(u.getValue(0, 0), 255);
    EXPECT_TRUE(u.isUnsigned());
    EXPECT_FALSE(ZuMappedImage().isUnsigned());
    EXPECT_THROW(u.clone(), jsem::UnsupportedOperation);
    // Written and read back, the bytes are the same as the signed image's.
    ZuMappedImage back;
    readInto(back, toBytes(u));
    EXPECT_EQ(back.getValue(0, 0, 0), -1);
}

TEST(HelpMIText, LinesMarksAndSharedState) {
    // Level and prefix are given explicitly because HelpMI keeps them between calls, and an
    // earlier call could have left others.
    std::vector<std::string> lines = linesOf(HelpMI::message(0, ""));
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[3].rfind("●", 0), 0u);
    EXPECT_EQ(lines[13].rfind("   ◎", 0), 0u);
    EXPECT_EQ(
        lines[13],
        "   ◎ MIキーは１つの画像ではユニークとする．また，MI キーの -1023〜1023 はシステム予約とする．");
    EXPECT_EQ(lines[11], "      MIキー(short 型) + データ長(int 型) + データ本体（byte の列）");
    EXPECT_EQ(lines[28], "      MI_TAG   = MIFormat00");
    EXPECT_EQ(lines[31], "      MIK_CMNT = 3");
    EXPECT_EQ(lines[45], "● 画像ファイルの拡張子は「mi」を推奨．");
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[50], "");

    // Level 2 exchanges the marks: headings get ○ where level 0 has ●, and the entries below them
    // ※ where it has ◎. The number of lines stays 51, and the prefix also stands before the empty
    // lines.
    std::vector<std::string> nested = linesOf(ZuMappedImage::helpMessage(2, "> "));
    ASSERT_EQ(nested.size(), 51u);
    for (const std::string& line : nested)
        EXPECT_EQ(line.rfind("> ", 0), 0u) << line;
    EXPECT_EQ(nested[3].rfind("> ○", 0), 0u);
    EXPECT_EQ(nested[13].rfind(">    ※", 0), 0u);
    EXPECT_EQ(nested[33].rfind(">       ＊", 0), 0u);
    EXPECT_EQ(HelpMI::message(), ZuMappedImage::helpMessage(2, "> ")) << "the state stays for later calls";
    EXPECT_EQ(HelpMI::it(0), "○");

    for (int i = 0; i <= 5; ++i)
        EXPECT_NO_THROW(HelpMI::message(i, "")) << i;
    EXPECT_THROW(HelpMI::message(6, ""), jsem::IndexError);
    // Puts back level 0 and the empty prefix, since the shared state would otherwise reach tests
    // that run later in this process.
    HelpMI::message(0, "");
}

TEST(MappedImage, CommentsAndElementsThroughTheUniversalImage) {
    testsupport::TempDir dir;
    ZuMappedImage image(2, 2, 1, Depth::BP8);
    image.addCmt("from the file");
    image.addElement(intElement(5000, 3));
    ZuMappedImage::write(dir.file("a.mi"), image);

    zupkg::fund::uimg::ZuUniversalImage front;
    // The front end reads the file into an image of its own that it wraps. The comment and the
    // elements asked for below must come through from there, although front itself is not a
    // ZuMappedImage.
    ASSERT_EQ(front.readVoxels(dir.file("a.mi")), 1);
    ZuMappedImage target(1, 1, 1, Depth::BP8);
    target.addCmt(static_cast<const ZuConstVoxels&>(front));
    EXPECT_EQ(target.getCmt(), "from the file");
    target.addExtraDataOf(&front);
    // Nobody registered an element for key 5000 before this read, so the check asks for its
    // presence and not for a type.
    EXPECT_TRUE(target.getElement(5000));

    // Writing the front end as MI keeps what the wrapped image carries.
    ZuMappedImage::write(dir.file("b.mi"), static_cast<const ZuConstVoxels&>(front));
    EXPECT_EQ(ZuMappedImage::read(dir.file("b.mi"))->getCmt(), "from the file");
}
