// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jsem/Object.hpp"

namespace testsupport {

// A file under tests/data (the folder is passed in ZU_TEST_DATA).
std::filesystem::path dataPath(const std::string& relative);

// The rows of a tab-separated oracle table, comment lines ('#') skipped.
std::vector<std::vector<std::string>> readTsv(const std::string& relative);

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& bytes);

// A decoded cell's kind and text: "none", or a letter and the value's text
// (Z truth value, B byte, S short, I int, L long, F float, D double, T text).
std::string kindOf(const jsem::ObjectRef& value);

// "ok" when run returns, else the dotted name of the failure raised. Any
// exception that is no failure of ours (std::bad_alloc among them) is
// reported as "foreign <type> <what()>" so a test can reject it.
std::string outcome(const std::function<void()>& run);
// The type name of the raised failure's cause, "" when it has none or run returns.
std::string causeName(const std::function<void()>& run);
// The message of the failure raised, or "no failure".
std::string messageOf(const std::function<void()>& run);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// n bytes of a fixed pseudo-random sequence.
std::string randomBytes(size_t n, unsigned seed);

// Bytes from hexadecimal text and back.
std::string fromHex(const std::string& hex);
std::string toHex(const std::string& bytes);

// Debian's own interpreter, where the Python oracles (numpy, Pillow) live.
inline constexpr const char* kPython3 = "/usr/bin/python3";

// The outcome of a child process: its exit status (-1 when it did not exit
// normally) and what it wrote to its standard output and error.
struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH) with the given bytes on its standard input
// and collects both output streams; extraEnv entries ("NAME=value") are added
// to the environment.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::vector<std::string>& extraEnv = {});

// Runs body in a forked child whose descriptor fd (0, 1 or 2) reads from or
// writes to path, so a test can hand the standard streams to the code under
// test and still keep its own; the child's exit status is body's result, 99
// when body raised, -1 when the child did not exit normally.
int inChildWithFd(int fd, const std::string& path, const std::function<int()>& body);

// Runs body in a forked child that may not make any file longer than limit
// bytes: a write past it fails (EFBIG), as one fails on a full disk. The exit
// status as for inChildWithFd.
int inChildWithFileSizeLimit(uint64_t limit, const std::function<int()>& body);

// A folder that takes no new entry while the object lives, for root too (the
// immutable flag as root, mode 0555 otherwise); the files in it stay
// writable. ok() is false where the file system refuses the flag.
class ClosedFolder {
public:
    explicit ClosedFolder(const std::filesystem::path& folder);
    ~ClosedFolder();
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;
    bool ok() const { return ok_; }

private:
    std::filesystem::path folder_;
    bool immutable_ = false;
    bool ok_ = false;
};

// Runs a Python script under kPython3 with the given arguments.
CommandResult runPython(const std::string& script, const std::vector<std::string>& args = {},
                        const std::string& input = {});

// A private X server (Xvfb) for one window test process, so that no other
// process on the machine takes its keyboard focus, its clipboard or its
// windows' places. It is shared with the children the process starts (death
// tests re-run the program: they find the server in the environment and keep
// it). Where Xvfb is missing, the display already set is used. The server
// ends with the object, or with the process when it dies first.
class OwnDisplay {
public:
    // A 1280 x 1024 screen.
    OwnDisplay();
    // A screen of that size, for tests whose windows are sized to the screen.
    OwnDisplay(int width, int height);
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

private:
    int pid_ = -1;
};

} // namespace testsupport
