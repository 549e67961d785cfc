#include "BenchSupport.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

extern char** environ;

namespace benchsupport {

namespace {
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot run " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}
} // namespace

double medianSeconds(const std::function<void()>& work, int runs) {
    return medianSeconds(
        work, [] {}, runs);
}

double medianSeconds(const std::function<void()>& work, const std::function<void()>& cleanup, int runs) {
    work();
    cleanup();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double t0 = now();
        work();
        times.push_back(now() - t0);
        cleanup();
    }
    return median(times);
}

double medianCommandSeconds(const std::vector<std::string>& argv, int runs) {
    return medianSeconds([&] { runCommand(argv); }, runs);
}

double rawLineSplitSeconds(const std::string& bytes) {
    size_t lines = 0;
    double s = medianSeconds([&] {
        lines = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
            ++lines;
            p = nl + 1;
        }
    });
    // Keeps the count alive, so the split is not optimised away.
    asm volatile("" : : "r"(lines) : "memory");
    return s;
}

std::vector<double> randomSingleValues(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v)
        x = static_cast<float>(g(rng));
    return v;
}

void report(const std::string& name, double oursRate, double referenceRate, const std::string& unit) {
    std::printf("%-40s ours %10.1f %s   reference %10.1f %s   ratio %.3f\n", name.c_str(), oursRate,
                unit.c_str(), referenceRate, unit.c_str(), oursRate / referenceRate);
    std::fflush(stdout);
}

} // namespace benchsupport
