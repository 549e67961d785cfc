// Voxel files: the path rules ("-", the gzip name test), the gzip layer
// against the system's gzip, results passed through, closing on every path
// and failures that reach the caller.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "jsem/DataStream.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/VoxelTestSupport.hpp"

using namespace voxeltest;
using testsupport::readAll;
using testsupport::TempDir;
using testsupport::writeAll;

namespace {

std::shared_ptr<RawFormat> sample() {
    auto image = std::make_shared<RawFormat>(3, 2, 1, Depth::BP16);
    // x runs fastest and the values climb by 1000 from -2000 to 3000. As big-endian 16-bit numbers
    // the first is f830 and the last 0bb8, the two ends of the voxel block in kSampleBytes; the 16
    // bytes before it are the sizes 3, 2, 1 and the bit count 16.
    for (int32_t i = 0; i < 6; ++i)
        image->setValue(i % 3, i / 3, 0, i * 1000 - 2000);
    return image;
}

// The bytes of sample(): its header and raw block, written out by hand.
const std::string kSampleBytes = testsupport::fromHex("00000003"
                                                      "00000002"
                                                      "00000001"
                                                      "00000010"
                                                      "f830fc18000003e807d00bb8");

// Gives an empty text on exit status 0 and otherwise names the command, so that comparing with ""
// prints the failing command in the test report.
std::string run(const std::string& command) {
    int status = std::system(command.c_str());
    return status == 0 ? "" : "failed: " + command;
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds. That
// surplus is the same each time, so only the difference between two calls means anything.
int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

} // namespace

// Later tests use sample() and kSampleBytes interchangeably; this one ties them together.
TEST(VoxelFiles, TheFormatOfTheseTestsWritesWhatItShould) {
    jsem::MemoryOutputStream out;
    EXPECT_EQ(sample()->writeVoxels(out), ZuConstVoxels::RW_FINISHED);
    EXPECT_EQ(out.bytes(), kSampleBytes);
}

TEST(VoxelFiles, GzipByTheWholeNameInAnyLetterCase) {
    struct Case {
        const char* name;
        bool gzipped;
    } cases[] = {{"image.MI.GZ", true}, {"x.gz", true},         {".gz", true},
                 {"x.Gz", true},        {"image.gz.mi", false}, {"image.gzip", false},
                 {"x.gz ", false},      {"xgz", false},         {"a\nb.gz", false}};
    TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(ZuAbstVoxels::isGZippedPath(std::string(c.name)), c.gzipped) << c.name;
        // The name with a line break is tried against the name rule only; no file is made for it.
        if (std::string(c.name).find('\n') != std::string::npos) continue;
        std::string path = dir.file(c.name);
        sample()->writeVoxels(path);
        std::string bytes = readAll(path);
        // 1f 8b opens every gzip file, while a plain sample starts with the zero bytes of its
        // width.
        EXPECT_EQ(bytes.substr(0, 2) == "\x1f\x8b", c.gzipped) << c.name;
        RawFormat back;
        // Read back under the same name, so reading and writing must judge the name alike: a file
        // packed by one and taken as plain by the other would not give the image back.
        back.readVoxels(path);
        EXPECT_EQ(blockOf(back), blockOf(*sample())) << c.name;
    }
    EXPECT_FALSE(ZuAbstVoxels::isGZippedPath(std::nullopt));
}

TEST(VoxelFiles, GzipFilesHaveTheFixedHeaderAndDecompressWithTheSystemGzip) {
    TempDir dir;
    std::string path = dir.file("image.gz");
    EXPECT_EQ(sample()->writeVoxels(path), ZuConstVoxels::RW_FINISHED);
    std::string bytes = readAll(path);
    // After the 1f8b mark and 08 for deflate, the flags, time, extra flags and system byte are all
    // zero. With no time or file name in the header, writing the same image again gives the same
    // header.
    EXPECT_EQ(testsupport::toHex(bytes.substr(0, 10)), "1f8b0800000000000000");
    EXPECT_EQ(run("gzip -dc '" + path + "' > '" + dir.file("plain") + "'"), "");
    EXPECT_EQ(readAll(dir.file("plain")), kSampleBytes);

    // And a file the system's gzip made reads back, by path and by stream.
    writeAll(dir.file("made"), kSampleBytes);
    EXPECT_EQ(run("gzip -c '" + dir.file("made") + "' > '" + dir.file("made.GZ") + "'"), "");
    RawFormat back;
    EXPECT_EQ(back.readVoxels(dir.file("made.GZ")), ZuConstVoxels::RW_FINISHED);
    EXPECT_EQ(blockOf(back), blockOf(*sample()));
    // Here the caller opens the file and the call closes it, hence the check on closed().
    auto file = jsem::FileInputStream::open(dir.file("made.GZ"));
    RawFormat again;
    again.readGZippedVoxels(*file);
    EXPECT_TRUE(file->closed());
    EXPECT_EQ(blockOf(again), blockOf(*sample()));
}

TEST(VoxelFiles, GzipFormsOnStreamsAndOnGzipStreams) {
    jsem::MemoryOutputStream out;
    sample()->writeGZippedVoxels(out);
    EXPECT_TRUE(out.closed());
    jsem::MemoryInputStream in(out.bytes());
    jsem::GzipInputStream gz(std::make_unique<jsem::BorrowedInputStream>(in));
    RawFormat back;
    // gz already unpacks. The call has to use it as it is, since a second gzip layer would find
    // the plain sample bytes and refuse them.
    EXPECT_EQ(back.readGZippedVoxels(gz), ZuConstVoxels::RW_FINISHED);
    EXPECT_TRUE(gz.closed());
    EXPECT_EQ(blockOf(back), blockOf(*sample()));

    jsem::MemoryOutputStream sink;
    ZuGzipOutputStream ours(std::make_unique<jsem::BorrowedOutputStream>(sink));
    // The same rule for writing: a stream that already packs gets no second layer, so the bytes
    // equal those of the single-layer write above.
    sample()->writeGZippedVoxels(ours);
    EXPECT_TRUE(ours.closed());
    EXPECT_EQ(sink.bytes(), out.bytes());

    // Plain bytes are refused by the gzip layer before the format sees them.
    jsem::MemoryInputStream plain(kSampleBytes);
    RawFormat refused;
    EXPECT_THROW(refused.readGZippedVoxels(plain), jsem::IOError);
    EXPECT_EQ(refused.hookCalls, 0);
}

TEST(VoxelFiles, AStreamHandedInIsClosedOnSuccessAndLeftOpenOnFailure) {
    jsem::MemoryOutputStream out;
    sample()->writeVoxels(out);
    EXPECT_TRUE(out.closed());

    jsem::MemoryInputStream in(kSampleBytes);
    RawFormat back;
    back.readVoxels(in);
    EXPECT_TRUE(in.closed());

    // 20 bytes hold the 16-byte header and two of the six voxels, so the failure comes while the
    // voxels are being read, after the header was accepted.
    jsem::MemoryInputStream truncated(kSampleBytes.substr(0, 20));
    RawFormat failed(1, 1, 1, Depth::BP8);
    failed.setValue(0, 0, 0, 9);
    EXPECT_THROW(failed.readVoxels(truncated), jsem::EndOfFile);
    EXPECT_FALSE(truncated.closed());
    // The old 1 x 1 x 1 image is still there: a failed read must not leave the new sizes or half
    // of the new voxels behind. The stream stays with the caller, who has to close it.
    EXPECT_EQ(failed.getValue(0, 0, 0), 9);
}

TEST(VoxelFiles, EveryFormPassesTheHookResultUp) {
    TempDir dir;
    auto image = sample();
    // RW_UNDEF differs from the usual RW_FINISHED, so a form that returned a fixed result instead
    // of the hook's would be noticed.
    image->result = ZuConstVoxels::RW_UNDEF;
    std::string plain = dir.file("a.raw"), gz = dir.file("a.gz");
    EXPECT_EQ(image->writeVoxels(plain), 0);
    EXPECT_EQ(image->writeVoxels(gz), 0);
    // The explicit forms ignore the name: "b" is packed although it does not end in .gz, and c.gz
    // on the next line is written plain. That is why "b" is read back below with
    // readGZippedVoxels.
    EXPECT_EQ(image->writeGZippedVoxels(dir.file("b")), 0);
    EXPECT_EQ(image->writeNonGZippedVoxels(dir.file("c.gz")), 0);
    EXPECT_EQ(image->writeVoxels(std::filesystem::path(dir.file("d.gz"))), 0);
    EXPECT_EQ(readAll(dir.file("d.gz")), kSampleBytes); // a file object has no name rule
    EXPECT_EQ(readAll(dir.file("c.gz")), kSampleBytes);

    RawFormat back;
    back.result = 0;
    EXPECT_EQ(back.readVoxels(plain), 0);
    EXPECT_EQ(back.readVoxels(gz), 0);
    EXPECT_EQ(back.readGZippedVoxels(dir.file("b")), 0);
    EXPECT_EQ(back.readVoxels(std::filesystem::path(plain)), 0);
    // Four reads, four hook calls: no form runs the hook twice or skips it.
    EXPECT_EQ(back.hookCalls, 4);
}

TEST(VoxelFiles, MissingPathsAndFilesFail) {
    TempDir dir;
    RawFormat image;
    EXPECT_THROW(image.readVoxels(dir.file("none")), jsem::FileNotFound);
    EXPECT_THROW(image.readVoxels(dir.file("none.gz")), jsem::FileNotFound);
    // The parent directory does not exist; a write reports this with the same type as a read of a
    // missing file.
    EXPECT_THROW(image.writeVoxels(dir.file("no/such/dir")), jsem::FileNotFound);
    // Path() holds no path at all. The explicit gzip forms refuse it, whereas writeVoxels takes it
    // as the standard output.
    EXPECT_THROW(image.readGZippedVoxels(Path()), jsem::NullReference);
    EXPECT_THROW(sample()->writeGZippedVoxels(Path()), jsem::NullReference);
}

TEST(VoxelFiles, FailuresCloseWhatWasOpened) {
    TempDir dir;
    std::string path = dir.file("cut.gz");
    sample()->writeVoxels(path);
    std::string bytes = readAll(path);
    // A gzip file ends in an 8-byte trailer. Taking off 12 bytes removes it and the last 4 bytes
    // of packed data, so the damage lies in the data as well as in the checksum.
    writeAll(path, bytes.substr(0, bytes.size() - 12));
    writeAll(dir.file("cut.raw"), kSampleBytes.substr(0, 20));
    // Counted after the files are prepared, so that only the two failing reads can change the
    // number.
    int before = openDescriptors();
    RawFormat image(1, 1, 1, Depth::BP8);
    EXPECT_THROW(image.readVoxels(path), jsem::IOError);
    EXPECT_THROW(image.readVoxels(dir.file("cut.raw")), jsem::EndOfFile);
    EXPECT_EQ(openDescriptors(), before);
    // Both files describe a BP16 image; still seeing BP8 shows that neither failed read replaced
    // the old one.
    EXPECT_EQ(image.depth(), Depth::BP8);
}

TEST(VoxelFiles, AWriteThatCannotGetItsBytesOutFails) {
    // /dev/full takes the open but refuses every byte: the failure surfaces
    // when the buffers are flushed on closing.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_THROW(sample()->writeVoxels("/dev/full"), jsem::IOError);
    EXPECT_THROW(sample()->writeGZippedVoxels("/dev/full"), jsem::IOError);
    // The helper library turns the same failure into its wrapper type.
    EXPECT_THROW(ZuVoxelMacro::write(*sample(), std::string("/dev/full")),
                 zupkg::fund::debug::ZuExceptionWrapper);
}

TEST(VoxelFiles, AFailedGzipWriteLeavesNoCompleteMember) {
    // A format that fails half way: the file must not pass for a whole gzip file.
    class Failing : public RawFormat {
    public:
        using RawFormat::RawFormat;

    protected:
        int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override {
            // Four bytes go into the gzip stream before the failure, so the cleanup runs with data
            // already accepted. Closing the file on this path must not also finish the gzip member
            // with a valid trailer.
            out.writeInt(1);
            throw jsem::IOError("half way");
        }
    };
    TempDir dir;
    std::string path = dir.file("failed.gz");
    EXPECT_THROW(Failing(1, 1, 1, Depth::BP8).writeVoxels(path), jsem::IOError);
    // gzip -t has to reject the file, so a non-empty result is the pass here; its complaint is
    // expected and therefore hidden.
    EXPECT_NE(run("gzip -t '" + path + "' 2>/dev/null"), "");
}

TEST(VoxelFiles, DashIsTheStandardInputWithoutGzip) {
    TempDir dir;
    std::string plain = dir.file("plain");
    writeAll(plain, kSampleBytes);
    // The block runs in a child process, so replacing and closing descriptor 0 does not touch the
    // test runner. The verdict travels back as the exit status.
    EXPECT_EXIT(
        {
            int fd = open(plain.c_str(), O_RDONLY);
            dup2(fd, 0);
            RawFormat image;
            image.readVoxels("-");
            bool ok = blockOf(image) == blockOf(*sample());
            // The read closed the standard input.
            char c;
            std::_Exit(ok && read(0, &c, 1) <= 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The gzip path form takes "-" as a file name.
    std::string named = dir.file("-");
    // Written by its full path, which is not "-" itself. The child then changes into the
    // directory, where the bare name "-" has to find this file rather than the standard input.
    sample()->writeGZippedVoxels(named);
    EXPECT_EXIT(
        {
            if (chdir(dir.path().c_str()) != 0) std::_Exit(2);
            RawFormat image;
            image.readGZippedVoxels(std::string("-"));
            std::_Exit(blockOf(image) == blockOf(*sample()) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VoxelFiles, DashAndNoPathWriteTheStandardOutput) {
    TempDir dir;
    for (const Path& path : {Path("-"), Path()}) {
        // Both rounds use the same file; the child opens it with O_TRUNC, so the second round
        // cannot pass on bytes left by the first.
        std::string target = dir.file("stdout");
        EXPECT_EXIT(
            {
                int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 1);
                std::_Exit(sample()->writeVoxels(path) == ZuConstVoxels::RW_FINISHED ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        // _Exit flushes no stream buffers, so the bytes are here only if writeVoxels pushed them
        // to descriptor 1 before it returned.
        EXPECT_EQ(readAll(target), kSampleBytes);
    }
}
