/*
 * Times work in this process and in child processes, and makes the inputs and reference figures to
 * compare. Timing meets in two loops, one for a single job and one for several in turns; both
 * start with an untimed warm-up, read the clock on each side of the work alone and pass the times
 * to median. Commands timed this way go through runCommand, which throws on a failing exit, so a
 * failed run cannot pass as a quick one. Shell commands whose text matters go through
 * commandOutput, which firstNumberOf and pythonSeconds parse.
 */
#include "BenchSupport.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

extern char** environ;

namespace benchsupport {

namespace {
double now() {
    using namespace std::chrono;
    // The steady clock has an arbitrary origin and is not moved by clock adjustments, so only
    // differences between two calls mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's order alone. It needs at least one value, hence
// runs of 1 or more; an even count gives the upper middle, as index 2 of 4.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The spawn call finds the end of the arguments by this null pointer. The other pointers
    // borrow from argv, which outlives the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected, so a command's error messages still show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot run " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting here makes the measured time cover the command's whole run and reaps the child.
    waitpid(pid, &status, 0);
    // The exit code has meaning only after a normal exit, so that is tested first; death by a
    // signal counts as failure too.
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

std::vector<double> interleavedMedianSeconds(const std::vector<std::function<void()>>& jobs, int runs) {
    // Default-constructed functions are empty, which the overload below takes as no cleanup.
    return interleavedMedianSeconds(jobs, std::vector<std::function<void()>>(jobs.size()), runs);
}

std::vector<double> interleavedMedianSeconds(const std::vector<std::function<void()>>& jobs,
                                             const std::vector<std::function<void()>>& cleanups, int runs) {
    if (cleanups.size() != jobs.size()) throw std::invalid_argument("one cleanup a job");
    auto cleanUp = [&](size_t j) {
        // Calling an empty std::function throws, hence the test.
        if (cleanups[j]) cleanups[j]();
    };
    for (size_t j = 0; j < jobs.size(); ++j) {
        jobs[j]();
        cleanUp(j);
    }
    std::vector<std::vector<double>> times(jobs.size());
    for (int i = 0; i < runs; ++i)
        for (size_t j = 0; j < jobs.size(); ++j) {
            double t0 = now();
            jobs[j]();
            times[j].push_back(now() - t0);
            cleanUp(j);
        }
    std::vector<double> medians;
    for (const auto& t : times)
        medians.push_back(median(t));
    return medians;
}

void runQuietly(const std::vector<std::string>& argv) {
    runCommand(argv);
}

double rawLineSplitSeconds(const std::string& bytes) {
    size_t lines = 0;
    double s = medianSeconds([&] {
        // Reset on each call, so the count is that of one pass and not of all the runs together.
        lines = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        // After a final newline p equals end, so memchr searches zero bytes and returns null,
        // ending the loop. Bytes after the last newline are not counted as a line.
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

std::vector<int16_t> realisticVolume(int nx, int ny, int nz, uint32_t seed) {
    // Rounded noise drawn from a table: a normal deviate per voxel from the
    // standard library would take longer than the benchmarks themselves.
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.5f);
    std::vector<float> noise(1 << 16);
    for (auto& v : noise)
        v = normal(rng);
    // The seed changes only the low 32 bits, so the state cannot start at zero, where the shifts
    // and xors below would keep it for good.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    std::vector<int16_t> out(static_cast<size_t>(nx) * ny * nz);
    const float cx = nx / 2.0f, cy = ny / 2.0f, cz = nz / 2.0f;
    // Half-axes of the body. In z, |dz| is at most 0.5 / 1.2, about 0.42, so the body runs through
    // every slice instead of closing inside the volume.
    const float ax = nx * 0.46f, ay = ny * 0.40f, az = nz * 1.2f;
    size_t i = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x, ++i) {
                float dx = (x - cx) / ax, dy = (y - cy) / ay, dz = (z - cz) / az;
                float r2 = dx * dx + dy * dy + dz * dz;
                float value = 100.0f; // air
                if (r2 < 1.0f) {
                    float t = 1.0f - r2;
                    // t * (2 - t) equals 1 - r2 * r2: 0 at the skin, so there is no step from air,
                    // and 1 at the centre, where the value is 100 + 900 = 1000.
                    value += 900.0f * t * (2.0f - t); // soft tissue, rising smoothly from the skin
                    float ex = dx - 0.25f, ey = dy + 0.1f, ez = dz * 1.5f;
                    // The factor 9 ends the organ at a third of a unit from its centre in these
                    // scaled coordinates. At that centre in the middle slice r2 is 0.0725, so the
                    // value is about 995 + 400 = 1395, well within 16 bits.
                    float s2 = (ex * ex + ey * ey + ez * ez) * 9.0f;
                    if (s2 < 1.0f) value += 400.0f * (1.0f - s2) * (1.0f - s2); // a denser organ
                }
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                // The low 16 bits of the state index the 65,536 noise entries exactly, with no
                // modulo.
                out[i] = static_cast<int16_t>(std::lround(value + noise[state & 0xFFFF]));
            }
    return out;
}

double gzip6Bytes(const std::vector<std::string>& paths) {
    std::string command = "gzip -6 -c";
    for (const auto& p : paths)
        command += " '" + p + "'";
    std::FILE* f = popen(command.c_str(), "r");
    if (f == nullptr) throw std::runtime_error("cannot run gzip");
    std::vector<char> buf(1 << 20);
    double total = 0;
    for (size_t k; (k = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
        total += static_cast<double>(k);
    pclose(f);
    return total;
}

void writeFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string commandOutput(const std::string& command, int* status) {
    std::FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    // A line longer than the buffer arrives in pieces that the appending joins again. A command
    // that could not start skips the loop and gives empty text.
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    const int closed = p != nullptr ? pclose(p) : -1;
    if (status != nullptr) *status = closed;
    return out;
}

double firstNumberOf(const std::string& command) {
    double value = -1;
    // Only a number at the start counts, after any white space: "12.5 MB" gives 12.5, "size 3"
    // gives -1.
    if (std::sscanf(commandOutput(command).c_str(), "%lf", &value) != 1) value = -1;
    return value;
}

double pythonSeconds(const std::string& script, const std::string& dir) {
    const std::string path = dir + "/reference.py";
    writeFile(path, script);
    const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 "
                                "OMP_NUM_THREADS=1 /usr/bin/python3 " +
                                path + " " + dir;
    int status = 0;
    std::string out = commandOutput(command, &status);
    if (status != 0) std::fprintf(stderr, "the reference failed: %s\n", command.c_str());
    // Trailing newlines go first, so that the last newline left is the one before the last line:
    // "warm\n0.25\n" becomes "warm\n0.25" and 0.25 is parsed. Empty output gives 0.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    const size_t last = out.rfind('\n');
    return out.empty() ? 0 : std::atof(out.c_str() + (last == std::string::npos ? 0 : last + 1));
}

// To be appended to a script that has already imported time and defined run(). Its print comes
// last, where pythonSeconds looks for the figure.
const char* const kPythonMedianOfRun = R"(run()
times = []
for _ in range(5):
    t = time.perf_counter(); run(); times.append(time.perf_counter() - t)
times.sort()
print(times[2])
)";

const char* const kPythonMedianOf = R"(def median(f, runs):
    f()
    t = []
    for _ in range(runs):
        s = time.perf_counter(); f(); t.append(time.perf_counter() - s)
    t.sort()
    return t[len(t) // 2]
)";

// Defines the function but prints nothing; the script has to import time and print the result
// itself.
const char* const kPythonMedianSeconds = R"(def median_seconds(work):
    work()
    times = []
    for _ in range(5):
        t = time.perf_counter()
        work()
        times.append(time.perf_counter() - t)
    return sorted(times)[2]
)";

bool hasXDisplay() {
    // Tests only that the variable exists; no connection to the display is tried.
    if (std::getenv("DISPLAY") != nullptr) return true;
    std::fprintf(stderr, "run under an X display (xvfb-run -a -s \"-screen 0 1920x1080x24\")\n");
    return false;
}

GzipThreads::GzipThreads(const char* count) {
    if (count != nullptr)
        setenv("ZU_GZIP_THREADS", count, 1);
    else
        unsetenv("ZU_GZIP_THREADS");
}

GzipThreads::~GzipThreads() {
    // Unsets the variable whatever it held before the scope.
    unsetenv("ZU_GZIP_THREADS");
}

} // namespace benchsupport
