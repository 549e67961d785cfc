// Reading a 1,000,000-row scene-like CSV ("sphere, x, y, z, r, cn, red")
// into a table, beside Python's csv.reader on the same file, a raw memchr
// line split of the same bytes and wc -l; and the resident memory the table
// takes, beside the file's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"

namespace {
// The process's resident bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// One read in a fresh process, as the displayer does it: prints the rows,
// the seconds and the resident bytes the table added.
int readOnce(const char* path) {
    const long before = residentBytes();
    auto t0 = std::chrono::steady_clock::now();
    zupkg::fund::csv2::ZuCsvImpl table;
    table.readCommaSeparatedCsv(std::string(path));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d %.6f %ld\n", table.ysize(), s, residentBytes() - before);
    std::fflush(stdout);
    std::quick_exit(0); // the process ends here; freeing the table is no part of reading it
}

// Runs readOnce in a child and reads back its time and memory.
double childRead(const char* self, const std::string& path, int& rows, long& resident) {
    std::string cmd = std::string(self) + " --once '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    double s = -1;
    if (p == nullptr || std::fscanf(p, "%d %lf %ld", &rows, &s, &resident) != 3) rows = -1;
    if (p != nullptr) pclose(p);
    return s;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return readOnce(argv[2]);
    const int rows = 1000000;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-10.0, 10.0), radius(0.05, 1.0);
    std::string csv;
    csv.reserve(static_cast<size_t>(rows) * 48);
    csv += "# a scene of spheres\n";
    char buf[160];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(buf, sizeof buf, "sphere, %.4f, %.4f, %.4f, %.3f, cn, red\n", pos(rng), pos(rng),
                      pos(rng), radius(rng));
        csv += buf;
    }
    std::string path = jsem::createTempFile("bench", ".csv").path;
    {
        auto out = jsem::FileOutputStream::create(path);
        out->write(csv.data(), csv.size());
        out->close();
    }
    const double mb = static_cast<double>(csv.size()) / (1 << 20);
    std::printf("input: %d rows, %.1f MB\n", rows, mb);

    int ysize = 0;
    long resident = 0;
    std::vector<double> times;
    for (int run = 0; run < 6; ++run) {
        double s = childRead(argv[0], path, ysize, resident);
        if (run > 0) times.push_back(s); // the first is the warm-up
    }
    std::sort(times.begin(), times.end());
    double ours = times[times.size() / 2];
    if (ysize != rows) {
        std::fprintf(stderr, "read %d rows, expected %d\n", ysize, rows);
        return 1;
    }
    double raw = benchsupport::rawLineSplitSeconds(csv);
    double wc = benchsupport::medianCommandSeconds({"wc", "-l", path});
    // Python's csv module: parsing alone, then with the numbers converted.
    const char* parseOnly = "import csv, sys\n"
                            "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                            "    pass\n";
    const char* convert = "import csv, sys\n"
                          "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                          "    if row[0].startswith('#'): continue\n"
                          "    v = [float(c) for c in row[1:5]]\n";
    double python = benchsupport::medianCommandSeconds({"/usr/bin/python3", "-c", parseOnly, path});
    double pythonNumbers = benchsupport::medianCommandSeconds({"/usr/bin/python3", "-c", convert, path});

    std::printf("table read: %.3f s, %.0f rows/s, %.1f MB/s\n", ours, rows / ours, mb / ours);
    benchsupport::report("table read vs raw memchr line split", mb / ours, mb / raw, "MB/s");
    benchsupport::report("table read vs wc -l", mb / ours, mb / wc, "MB/s");
    benchsupport::report("table read vs python3 csv.reader parsing", mb / ours, mb / python, "MB/s");
    benchsupport::report("table read vs python3 csv.reader + float()", mb / ours, mb / pythonNumbers, "MB/s");
    std::printf("python3 csv.reader: %.3f s parsing, %.3f s with the numbers converted\n", python,
                pythonNumbers);
    std::printf("table resident memory: %.1f MB for a %.1f MB file, %.2f x its size\n",
                static_cast<double>(resident) / (1 << 20), mb,
                static_cast<double>(resident) / static_cast<double>(csv.size()));
    std::printf("goals: under 0.35 s for the million rows and faster than csv.reader parsing; "
                "resident memory at most 3 x the file\n");
    jsem::deleteRegisteredFiles();
    return 0;
}
