// Timing helpers shared by the benchmarks: wall-clock medians of in-process
// work and of reference commands run beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

// Median wall time in seconds of `runs` calls after one untimed warm-up.
double medianSeconds(const std::function<void()>& work, int runs = 5);
// The same, with untimed cleanup after each call (freeing what work made).
double medianSeconds(const std::function<void()>& work, const std::function<void()>& cleanup, int runs = 5);
// The same for a command (argv[0] looked up on PATH), its output sent to /dev/null.
double medianCommandSeconds(const std::vector<std::string>& argv, int runs = 5);
// Median wall times of several jobs timed in turns (one untimed warm-up of
// each, then `runs` rounds of one call of each), so that on a shared machine
// every job sees the same changes of load.
std::vector<double> interleavedMedianSeconds(const std::vector<std::function<void()>>& jobs, int runs = 5);
// The same, each job followed by its own untimed cleanup (an empty function
// for none).
std::vector<double> interleavedMedianSeconds(const std::vector<std::function<void()>>& jobs,
                                             const std::vector<std::function<void()>>& cleanups,
                                             int runs = 5);
// One run of a command, as medianCommandSeconds runs it, for such a job.
void runQuietly(const std::vector<std::string>& argv);
// Median time of a memchr split of the bytes into lines: the raw rate.
double rawLineSplitSeconds(const std::string& bytes);
// count normal deviates (seeded), each rounded to single precision as the
// single-precision matrices keep them, so both sides see the same numbers.
std::vector<double> randomSingleValues(size_t count, uint32_t seed);

// A scan-like 16-bit volume, index x + nx * (y + ny * z): air at a constant
// level around a smooth body that fills most of each slice, as a torso does
// a CT scan's field of view, with a denser organ inside, and N(0, 1.5) noise
// on every voxel, as a scanner gives. Never uniform noise, which no
// scanner produces and which makes every compressor crawl.
std::vector<int16_t> realisticVolume(int nx, int ny, int nz, uint32_t seed = 11);

// The size in bytes of `gzip -6 -c` of the files, one after the other.
double gzip6Bytes(const std::vector<std::string>& paths);

// Sets ZU_GZIP_THREADS for the scope (nullptr: unset, the machine's count).
class GzipThreads {
public:
    explicit GzipThreads(const char* count);
    ~GzipThreads();
    GzipThreads(const GzipThreads&) = delete;
    GzipThreads& operator=(const GzipThreads&) = delete;
};

// Writes text to path, replacing the file.
void writeFile(const std::string& path, const std::string& text);
// Everything a shell command prints on its standard output; status, when
// given, gets pclose's result, or -1 when the command could not start.
std::string commandOutput(const std::string& command, int* status = nullptr);
// The first number a shell command prints, or -1 when it prints none.
double firstNumberOf(const std::string& command);
// Seconds that a Python reference prints on its last line. The script is
// written to dir/reference.py and run with dir as its argument, numpy's
// libraries on one thread and the machine's OpenBLAS tuning left out of
// this command alone; a failing reference is reported on stderr.
double pythonSeconds(const std::string& script, const std::string& dir);
// The Python lines that time a script's run(): one untimed warm-up, then
// the median of 5 printed in seconds.
extern const char* const kPythonMedianOfRun;
// A Python median(f, runs): one untimed call of f, then the median
// seconds of runs calls.
extern const char* const kPythonMedianOf;
// A Python median_seconds(work): one untimed call, then the median seconds
// of 5 calls.
extern const char* const kPythonMedianSeconds;

// Whether an X display is set; if not, says how to run under one on stderr.
bool hasXDisplay();

// One result line: name, ours, reference, ratio (ours / reference as rates).
void report(const std::string& name, double oursRate, double referenceRate, const std::string& unit);

} // namespace benchsupport
