// The lumo program on inputs that claim or hold more than memory allows, run
// as its user runs it: a 60-byte BMP claiming 46000 x 46000 pixels, a FIFO
// of bytes that are no image, endless zeros on the standard input. Each run
// ends in a message naming the input (never a hang), within far less memory
// than the claim; the address space is bounded as a net under a check that
// would be missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/BoundedChild.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

extern char** environ;

namespace {

using zupkg::tk::lumo::ZuLumoFrame;
using Clock = std::chrono::steady_clock;

// A BMP of 8-bit run-length pixels, 46000 x 46000, whose data ends at once:
// valid, all zeros, 60 bytes.
std::string hugeRunLengthBmp() {
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>(v >> (8 * i) & 0xff);
        return s;
    };
    const std::string palette(4, '\0'), data("\0\1", 2);
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    return "BM" + le(offset + static_cast<uint32_t>(data.size()), 4) + le(0, 4) + le(offset, 4) + le(40, 4) +
           le(46000, 4) + le(46000, 4) + le(1, 2) + le(8, 2) + le(1, 4) +
           le(static_cast<uint32_t>(data.size()), 4) + le(2835, 4) + le(2835, 4) + le(1, 4) + le(0, 4) +
           palette + data;
}

struct Outcome {
    bool awaitedSeen = false;
    bool aliveWhenSeen = false;
    int status = -1; // the exit status when it ended by itself
    long peakKiB = 0;
    std::string err;
};

long peakOfRunning(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Runs lumo with args, its standard input read from stdinPath and the extra
// environment, until its standard error holds awaited or it ends; a run
// still alive then is ended. Its peak resident size is read while it runs,
// or from its usage when it ended by itself.
Outcome runLumo(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                const std::string& stdinPath, const std::string& awaited, const std::string& errPath) {
    std::vector<std::string> argv{LUMO_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    testsupport::writeAll(errPath, "");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!testsupport::kAddressSanitizer) {
            struct rlimit as {
                uint64_t{8} << 30, uint64_t{8} << 30
            };
            ::setrlimit(RLIMIT_AS, &as);
        }
        const int in = ::open(stdinPath.c_str(), O_RDONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(err, 1);
        ::dup2(err, 2);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    Outcome o;
    if (pid < 0) return o;
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    for (;;) {
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            o.peakKiB = usage.ru_maxrss;
            o.err = testsupport::readAll(errPath);
            o.awaitedSeen = o.err.find(awaited) != std::string::npos;
            return o;
        }
        o.err = testsupport::readAll(errPath);
        const bool seen = o.err.find(awaited) != std::string::npos;
        if (seen || Clock::now() > deadline) {
            o.awaitedSeen = seen;
            const long running = peakOfRunning(pid);
            ::kill(pid, seen ? SIGTERM : SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            // It may have ended by itself between the two looks.
            o.aliveWhenSeen = seen && !WIFEXITED(status);
            if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
            o.peakKiB = std::max(running, static_cast<long>(usage.ru_maxrss));
            return o;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Writes bytes into the FIFO once a reader has it open, then closes it; gives
// up when stop is set.
void feedFifo(const std::string& path, const std::string& bytes, const std::atomic<bool>& stop) {
    int fd = -1;
    while (!stop && (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    ::signal(SIGPIPE, SIG_IGN);
    if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("fifo");
    ::close(fd);
}

struct Case {
    const char* name;
    std::string input;  // the file or FIFO named on the command line ("-": none)
    std::string budget; // ZU_MEMORY_BUDGET
    std::string stdinPath;
    std::string awaited; // with {} standing for the input's path
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A feeding thread joined however the test ends.
struct Feeder {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Feeder() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

class LumoBounds : public ::testing::TestWithParam<Case> {};

TEST_P(LumoBounds, EndsInAMessageNamingTheInputWithinLittleMemory) {
    const Case& c = GetParam();
    const testsupport::TempDir dir;
    std::string arg = "-", awaited = c.awaited;
    Feeder feeder;
    if (c.input == "huge.bmp") {
        arg = dir.file(c.input);
        testsupport::writeAll(arg, hugeRunLengthBmp());
    } else if (c.input == "p.mi") {
        arg = dir.file(c.input);
        ASSERT_EQ(::mkfifo(arg.c_str(), 0600), 0);
        feeder.thread = std::thread([&] { feedFifo(arg, "this is no image at all\n", feeder.stop); });
    }
    if (const size_t at = awaited.find("{}"); at != std::string::npos) awaited.replace(at, 2, arg);
    const Outcome o =
        runLumo({arg}, {"ZU_MEMORY_BUDGET=" + c.budget}, c.stdinPath, awaited, dir.file("err.txt"));
    EXPECT_TRUE(o.awaitedSeen) << o.err;
    // Ended by itself, the failure is its status; still running, it is usable.
    if (!o.aliveWhenSeen) {
        EXPECT_EQ(o.status, 1) << o.err;
    }
    EXPECT_GT(o.peakKiB, 0);
    EXPECT_LT(o.peakKiB, 1 << 20) << "peak resident KiB";
    std::fprintf(stderr, "%s: peak resident %ld KiB, %s %d\n", c.name, o.peakKiB,
                 o.aliveWhenSeen ? "alive, stopped by the test" : "exit status", o.status);
}

// The same file opened from a viewer window: the failure is reported, no
// window opens, and the window it was opened from goes on.
class LumoOpensBounded : public lumotest::LumoTest {};

TEST_F(LumoOpensBounded, AHugeClaimedBmpIsReportedAndTheViewerGoesOn) {
    const testsupport::TempDir dir;
    testsupport::writeAll(dir.file("huge.bmp"), hugeRunLengthBmp());
    ZuLumoFrame* w = lumotest::window(4, 4, 1, lumotest::Depth::BP16, {1});
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    {
        // The image itself is 2 GB of address space, never touched.
        const testsupport::AddressSpaceHeadroom bounded(uint64_t{4} << 30);
        const testsupport::BudgetOf budget(int64_t{3} << 30);
        windowtest::DebugCapture debug;
        testing::internal::CaptureStderr();
        w->openFile(dir.path().string(), "huge.bmp");
        const std::string shown = debug.text() + testing::internal::GetCapturedStderr();
        EXPECT_NE(
            shown.find("/huge.bmp: not enough memory to show it (a display of 46000 x 46000 pixels needs "
                       "16928000000 bytes, more than the memory budget of 3221225472 bytes"),
            std::string::npos)
            << shown;
    }
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getValue(3, 3, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LumoBounds,
    ::testing::Values(Case{"HugeClaimedBmp", "huge.bmp", "4G", "/dev/null",
                           "{}: not enough memory to show it (a display of 46000 x 46000 pixels needs "
                           "16928000000 bytes, more "
                           "than the memory budget of 4294967296 bytes (ZU_MEMORY_BUDGET))"},
                      Case{"FifoOfNoImage", "p.mi", "64M", "/dev/null",
                           zupkg::fund::uimg::ZuUniversalImage::NOT_FOUND_MESSAGE},
                      Case{
                          "EndlessStandardInput", "-", "64M", "/dev/zero",
                          "standard input: not enough memory to read it (an input of unknown length needs "}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
