#include "jsem/Process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <vector>

namespace jsem {

namespace {
std::mutex registryMutex;

std::vector<std::string>& tempFiles() {
    static auto* files = new std::vector<std::string>(); // outlives static destructors on purpose
    return *files;
}

std::vector<std::function<void()>>& exitHooks() {
    static auto* hooks = new std::vector<std::function<void()>>();
    return *hooks;
}

void deleteAtExit() {
    deleteRegisteredFiles();
}

// The registered files again, in a fixed table that a signal handler may
// read: a handler may not take a lock or allocate, so each slot is claimed
// and handed over through its state alone.
enum SlotState : int { kFree, kBusy, kRegistered, kTaken };
struct SignalSlot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    char path[4096];
};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr size_t kSignalSlots = 64;
std::array<SignalSlot, kSignalSlots> signalSlots;

extern "C" void deleteOnSignal(int signal) {
    const int saved = errno;
    // A child forked after a registration has the table too, but not the files.
    const pid_t self = ::getpid();
    for (SignalSlot& slot : signalSlots) {
        int expected = kRegistered;
        if (slot.state.compare_exchange_strong(expected, kTaken) && slot.owner == self) ::unlink(slot.path);
    }
    errno = saved;
    // The handler was reset on entry: the signal, blocked until the handler
    // returns, then ends the process as it would have without us.
    ::raise(signal);
}

// Signals that end a process by default and are sent to end it on purpose.
// A handler that the program set, or an ignored signal, is left alone.
void installSignalHandlers() {
    static bool installed = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0) continue;
            if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = deleteOnSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND | SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

// A path too long for a slot, or a full table, is deleted at a normal end only.
void addToSignalTable(const std::string& path) {
    if (path.size() >= sizeof SignalSlot::path) return;
    installSignalHandlers();
    for (SignalSlot& slot : signalSlots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.owner = ::getpid();
        slot.state.store(kRegistered);
        return;
    }
}

void removeFromSignalTable(const std::string& path) {
    const pid_t self = ::getpid();
    for (SignalSlot& slot : signalSlots) {
        if (slot.state.load() != kRegistered || slot.owner != self || path != slot.path) continue;
        int expected = kRegistered;
        // A slot a handler has taken stays taken: the process is ending.
        if (slot.state.compare_exchange_strong(expected, kBusy)) slot.state.store(kFree);
        return;
    }
}

void installAtExit() {
    static bool installed = [] {
        std::atexit(deleteAtExit);
        return true;
    }();
    (void)installed;
}
} // namespace

void addExitHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(registryMutex);
    exitHooks().push_back(std::move(hook));
}

void exitProcess(int status) {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        hooks = exitHooks();
    }
    for (auto& h : hooks) {
        try {
            h();
        } catch (...) {
            // Ending anyway: a hook that fails must not keep the process alive.
        }
    }
    std::fflush(nullptr);
    deleteRegisteredFiles();
    std::quick_exit(status);
}

std::string tempDirectory() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t != nullptr && *t != '\0' ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

void deleteOnExit(const std::string& path) {
    installAtExit();
    std::lock_guard<std::mutex> lock(registryMutex);
    tempFiles().push_back(path);
    addToSignalTable(path);
}

void keepOnExit(const std::string& path) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto& files = tempFiles();
    // The latest registration first: a file is most often kept soon after it is made.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (*it == path) {
            files.erase(std::next(it).base());
            removeFromSignalTable(path);
            return;
        }
}

void deleteRegisteredFiles() {
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        files.swap(tempFiles());
        for (const auto& f : files)
            removeFromSignalTable(f);
    }
    for (const auto& f : files)
        ::unlink(f.c_str());
}

TempFile createTempFile(const std::string& prefix, const std::string& suffix) {
    static std::mutex rngMutex;
    static std::mt19937_64 rng{std::random_device{}()};
    std::string dir = tempDirectory();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint64_t n;
        {
            std::lock_guard<std::mutex> lock(rngMutex);
            n = rng() >> 1;
        }
        std::string path = dir + "/" + prefix + std::to_string(n) + suffix;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            deleteOnExit(path);
            return {path, fd};
        }
        if (errno != EEXIST) throw IOError(path + " (" + std::strerror(errno) + ")");
    }
    throw IOError("Cannot create a temporary file in " + dir);
}

std::string dateText() {
    return dateText(std::chrono::system_clock::now());
}

std::string dateText(std::chrono::system_clock::time_point when) {
    static const std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %s %04d", days[tm.tm_wday], months[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_zone != nullptr ? tm.tm_zone : "UTC",
                  tm.tm_year + 1900);
    return buf;
}

int64_t currentTimeMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Monitor::lock() {
    owner_.lock();
    std::lock_guard<std::mutex> g(m_);
    holder_ = std::this_thread::get_id();
    ++depth_;
}

void Monitor::unlock() {
    {
        std::lock_guard<std::mutex> g(m_);
        if (--depth_ == 0) holder_ = std::thread::id();
    }
    owner_.unlock();
}

bool Monitor::heldByCurrentThread() const {
    std::lock_guard<std::mutex> g(m_);
    return depth_ > 0 && holder_ == std::this_thread::get_id();
}

void Monitor::wait(int64_t ms) {
    if (!heldByCurrentThread()) throw IllegalMonitorState("current thread is not owner");
    if (ms < 0) throw InvalidArgument("timeout value is negative");
    // Give the monitor up completely while waiting, as the platform does, and
    // take it back at the same depth.
    int depth;
    {
        std::lock_guard<std::mutex> g(m_);
        depth = depth_;
        depth_ = 0;
        holder_ = std::thread::id();
    }
    for (int i = 0; i < depth; ++i)
        owner_.unlock();
    {
        std::unique_lock<std::mutex> g(m_);
        if (ms == 0)
            cv_.wait(g);
        else
            cv_.wait_for(g, std::chrono::milliseconds(ms));
    }
    for (int i = 0; i < depth; ++i)
        owner_.lock();
    std::lock_guard<std::mutex> g(m_);
    depth_ = depth;
    holder_ = std::this_thread::get_id();
}

void Monitor::notifyAll() {
    cv_.notify_all();
}

} // namespace jsem
