// Runs a piece of reading code in a forked child whose address space is
// limited, so that a test can show that a damaged file ends in a clean
// failure within bounded memory rather than in a huge allocation. Processor
// time is limited too, only as a net under a loop that would never end; no
// test asserts on time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"

namespace testsupport {

// Whether this build runs under AddressSanitizer, whose shadow memory needs
// far more address space than any limit a test would set.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// What body gives back, as the child reports it: "ok ..." or the failure's
// text form when body raised a jsem::Failure, "escaped: <what>" for any
// other exception, "signal N" or "exit N" when the child ended otherwise.
// The child's largest resident size in MiB is put into residentMiB.
inline std::string inBoundedChild(const std::function<std::string()>& body, uint64_t addressBytes,
                                  long* residentMiB = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        if (!kAddressSanitizer) {
            struct rlimit as {
                addressBytes, addressBytes
            };
            ::setrlimit(RLIMIT_AS, &as);
        }
        struct rlimit cpu {
            120, 120
        };
        ::setrlimit(RLIMIT_CPU, &cpu);
        std::string text;
        try {
            text = body();
        } catch (const jsem::Failure& f) {
            text = f.toString();
        } catch (const std::exception& e) {
            text = std::string("escaped: ") + e.what();
        }
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        text = std::to_string(usage.ru_maxrss / 1024) + "\n" + text;
        for (size_t done = 0; done < text.size();) {
            ssize_t k = ::write(fds[1], text.data() + done, text.size() - done);
            if (k <= 0) break;
            done += static_cast<size_t>(k);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t k; (k = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(k));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
    const size_t eol = text.find('\n');
    if (eol == std::string::npos) return "no report";
    if (residentMiB != nullptr) *residentMiB = std::stol(text.substr(0, eol));
    return text.substr(eol + 1);
}

// The process's memory budget set to bytes until destroyed, then back to
// the environment's or the default.
class BudgetOf {
public:
    explicit BudgetOf(int64_t bytes) { jsem::MemoryBudget::setBytes(bytes); }
    ~BudgetOf() { jsem::MemoryBudget::setBytes(0); }
    BudgetOf(const BudgetOf&) = delete;
    BudgetOf& operator=(const BudgetOf&) = delete;
};

// Limits the address space of this whole process, until destroyed, to what
// it maps now plus headroom: for tests in a process that cannot fork (one
// that holds windows), so that a missing check shows as a refused
// allocation instead of as gigabytes taken from a shared machine.
class AddressSpaceHeadroom {
public:
    explicit AddressSpaceHeadroom(uint64_t headroom) {
        ::getrlimit(RLIMIT_AS, &old_);
        if (kAddressSanitizer) return;
        uint64_t mapped = 0;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            unsigned long long kib = 0;
            while (std::fgets(line, sizeof line, status) != nullptr)
                if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) mapped = uint64_t{kib} << 10;
            std::fclose(status);
        }
        struct rlimit limited = old_;
        limited.rlim_cur = mapped + headroom;
        if (old_.rlim_max != RLIM_INFINITY && limited.rlim_cur > old_.rlim_max)
            limited.rlim_cur = old_.rlim_max;
        ::setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceHeadroom() { ::setrlimit(RLIMIT_AS, &old_); }
    AddressSpaceHeadroom(const AddressSpaceHeadroom&) = delete;
    AddressSpaceHeadroom& operator=(const AddressSpaceHeadroom&) = delete;

private:
    struct rlimit old_ {};
};

} // namespace testsupport
