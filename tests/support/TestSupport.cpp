/*
 * Gives the tests their data files, scratch folders, text and hex conversions, failure names,
 * child processes and a private display. Commands go through runCommand, which spawns the child,
 * lets pump move all three streams until they close, and only then waits for the exit status. The
 * inChild helpers instead fork the test process and run a function in the copy, so that changed
 * descriptors or limits never reach the test itself. TempDir, ClosedFolder and OwnDisplay undo
 * their effect in their destructors, so the order in which they are declared matters.
 */
#include "support/TestSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jsem/Failure.hpp"

extern char** environ;

namespace testsupport {

std::filesystem::path dataPath(const std::string& relative) {
    const char* root = std::getenv("ZU_TEST_DATA");
    // ctest runs the tests in tests/, where the data folder is.
    std::filesystem::path base = root != nullptr ? root : "data";
    return base / relative;
}

std::vector<std::vector<std::string>> readTsv(const std::string& relative) {
    std::ifstream in(dataPath(relative), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + dataPath(relative).string());
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines are skipped as well as comments.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            // Empty cells are kept: "a", two tabs and "b" give three cells, and a trailing tab
            // gives an empty last one.
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        auto p = std::filesystem::temp_directory_path() / ("zutest-" + std::to_string(rd()));
        // The call returns false when the name already exists, so a folder is taken only if this
        // object made it; other errors throw.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
        if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(path_, ec);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The letter tells apart values whose text is alike: an Integer 5 gives "I5", a Long 5 gives "L5".
// A class not listed gets "?".
std::string kindOf(const jsem::ObjectRef& v) {
    if (!v) return "none";
    const jsem::Object* o = v.get();
    if (dynamic_cast<const jsem::Boolean*>(o)) return "Z" + v->toString();
    if (dynamic_cast<const jsem::Byte*>(o)) return "B" + v->toString();
    if (dynamic_cast<const jsem::Short*>(o)) return "S" + v->toString();
    if (dynamic_cast<const jsem::Integer*>(o)) return "I" + v->toString();
    if (dynamic_cast<const jsem::Long*>(o)) return "L" + v->toString();
    if (dynamic_cast<const jsem::Float*>(o)) return "F" + v->toString();
    if (dynamic_cast<const jsem::Double*>(o)) return "D" + v->toString();
    if (dynamic_cast<const jsem::String*>(o)) return "T" + v->toString();
    return "?" + v->toString();
}

std::string outcome(const std::function<void()>& run) {
    try {
        run();
        return "ok";
    } catch (const jsem::Failure& f) {
        return f.typeName();
    } catch (const std::exception& e) {
        // With GCC, a std::bad_alloc reads "foreign St9bad_alloc std::bad_alloc".
        return std::string("foreign ") + typeid(e).name() + " " + e.what();
    }
}

// Exceptions other than jsem::Failure pass through to the caller, here and in messageOf, unlike in
// outcome.
std::string causeName(const std::function<void()>& run) {
    try {
        run();
    } catch (const jsem::Failure& f) {
        return f.cause() ? f.cause()->typeName() : "";
    }
    return "";
}

std::string messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const jsem::Failure& f) {
        return f.message().value_or("");
    }
    return "no failure";
}

// A final line end adds no empty line, and an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string randomBytes(size_t n, unsigned seed) {
    // The C++ standard fixes this generator's output, so a seed gives the same bytes with any
    // library.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15; a negative char would index before the table.
    // Byte 0xA7 gives "a7".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace testsupport

namespace testsupport {

namespace {

// Drains the child's two output pipes while feeding its input, so no pipe fills up.
void pump(int inFd, const std::string& input, int outFd, int errFd, CommandResult& result) {
    size_t written = 0;
    // With nothing to send, the input closes at once, so a child that reads it meets end of file
    // instead of waiting.
    if (input.empty() && inFd >= 0) {
        ::close(inFd);
        inFd = -1;
    }
    // A blocking write larger than the pipe would wait for the child, which
    // may itself wait for us to read its output.
    if (inFd >= 0) ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    // A descriptor set to -1 is closed; the loop runs until all three are, and the poll set is
    // rebuilt each round to leave closed ones out.
    while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
        std::vector<pollfd> fds;
        if (inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
        if (outFd >= 0) fds.push_back({outFd, POLLIN, 0});
        if (errFd >= 0) fds.push_back({errFd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (const pollfd& p : fds) {
            // A hang-up or error also sets revents, so it leads to the read or write below, which
            // then closes the descriptor.
            if (!p.revents) continue;
            if (p.fd == inFd) {
                ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                // EAGAIN just means try again after the next poll. Another error, such as EPIPE
                // from a child that closed its input, drops the rest; runCommand ignores SIGPIPE
                // so that this arrives as an error and does not end the test process.
                if ((n < 0 && errno != EAGAIN) || written == input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
            } else {
                ssize_t n = ::read(p.fd, buffer, sizeof buffer);
                if (n > 0) {
                    (p.fd == outFd ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                } else {
                    ::close(p.fd);
                    (p.fd == outFd ? outFd : errFd) = -1;
                }
            }
        }
    }
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& extraEnv) {
    CommandResult result;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child except for the dup2 copies on 0, 1 and 2.
    // If the child inherited in[1], it would hold its own input open and never see its end.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const std::string& e : extraEnv)
        envText.push_back(e);
    // Pointers are taken only once envText is complete, because its growth could move the strings
    // they point into.
    std::vector<char*> env;
    for (std::string& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    // The parent's copies of the child's ends are closed right after the spawn; while it held
    // out[1] or err[1], pump would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        result.err = "cannot start " + argv[0];
        return result;
    }
    // Pumping comes before waiting: a child blocked on a full output pipe would never exit.
    pump(in[1], input, out[0], err[0], result);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {
// Forks a child that runs setup (its failure: status 98), then body; the
// status is body's result, 99 when body raised, -1 when the child did not
// exit normally.
int inChild(const std::function<bool()>& setup, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    // The child leaves through _exit on every path here, so it neither returns into the test
    // runner nor flushes stdio buffers copied from the parent. Body has to flush its own stdio
    // output.
    if (pid == 0) {
        if (!setup()) ::_exit(98);
        int status = 99;
        try {
            status = body();
        } catch (...) {
            status = 99;
        }
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only the low eight bits of body's result arrive, so 256 would read as 0; 98 and 99 are best
    // left to the helper.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

int inChildWithFd(int fd, const std::string& path, const std::function<int()>& body) {
    return inChild(
        [&] {
            // Descriptor 0 needs an existing file; the others create or empty theirs.
            int f = fd == 0 ? ::open(path.c_str(), O_RDONLY)
                            : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (f < 0 || ::dup2(f, fd) < 0) return false;
            ::close(f);
            return true;
        },
        body);
}

int inChildWithFileSizeLimit(uint64_t limit, const std::function<int()>& body) {
    return inChild(
        [&] {
            // The signal would end the child; ignored, the write fails instead.
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit is set after the fork, so it binds the child alone.
            const rlimit cap{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            return ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
        },
        body);
}

namespace {
// Sets or clears the immutable flag of a folder.
bool setImmutable(const std::filesystem::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first and only the immutable bit is changed, so the folder's
    // other flags survive.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
} // namespace

ClosedFolder::ClosedFolder(const std::filesystem::path& folder) : folder_(folder) {
    // Root is not held back by permission bits, so mode 0555 would not stop it from adding
    // entries.
    if (::geteuid() == 0) {
        immutable_ = ok_ = setImmutable(folder_, true);
    } else {
        std::error_code ec;
        std::filesystem::permissions(folder_, std::filesystem::perms(0555), ec);
        ok_ = !ec;
    }
}

// This has to run before the folder is removed, so a ClosedFolder on a TempDir is declared after
// it.
ClosedFolder::~ClosedFolder() {
    if (immutable_)
        setImmutable(folder_, false);
    else {
        std::error_code ec;
        std::filesystem::permissions(folder_, std::filesystem::perms(0755), ec);
    }
}

CommandResult runPython(const std::string& script, const std::vector<std::string>& args,
                        const std::string& input) {
    // With -c, sys.argv[0] is "-c" and the first of args is sys.argv[1].
    std::vector<std::string> argv{kPython3, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, input);
}

namespace {
constexpr const char* kOwnDisplayVariable = "ZU_TEST_OWN_DISPLAY";
}

OwnDisplay::OwnDisplay() : OwnDisplay(1280, 1024) {}

OwnDisplay::OwnDisplay(int width, int height) {
    // A process started under an OwnDisplay reuses that server. pid_ stays -1, so the destructor
    // leaves the server to the process that started it.
    if (const char* inherited = std::getenv(kOwnDisplayVariable);
        inherited != nullptr && *inherited != '\0') {
        ::setenv("DISPLAY", inherited, 1);
        return;
    }
    // Made before the fork: the child only execs.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    // Taken before the fork so that the child can notice a parent that died before the death
    // signal was requested; no signal would come for that death.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server must not outlive a test process that is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(ready[1], 3);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        return;
    }
    // Xvfb writes its display number once it takes connections.
    std::string number;
    char c = 0;
    while (true) {
        const ssize_t n = ::read(ready[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes when the child exits without writing, as when Xvfb is not installed,
        // so the loop cannot hang on a failed start.
        if (n != 1 || c == '\n') break;
        number += c;
    }
    ::close(ready[0]);
    // No number means no server: the child is reaped and DISPLAY stays as it was.
    if (number.empty()) {
        ::waitpid(pid, nullptr, 0);
        return;
    }
    // Set only once the server has answered, so a positive pid_ means a server to stop.
    pid_ = pid;
    const std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv(kOwnDisplayVariable, display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

OwnDisplay::~OwnDisplay() {
    // The guard also matters for kill itself, where a pid of -1 addresses every process the caller
    // may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace testsupport
