// Reading and writing a 200,000-row keyed-row document (points, triangles
// linking three points each, a root listing the triangles) and a 200,000 x
// 10 first-generation table, beside Python scripts doing the same split,
// typing, linking and writing with the csv module. The scripts time
// themselves, so their interpreter's start is not counted against them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/csd/ZuCSData.hpp"
#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/csv/ZuCsvImpl.hpp"

namespace {

void writeFile(const std::string& path, const std::string& text) {
    auto out = jsem::FileOutputStream::create(path);
    out->write(text.data(), text.size());
    out->close();
}

// 150,000 points on a wavy surface, 49,999 triangles over them, one root.
std::string keyedDocument(int rows) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    // One index of this quarter is left unused, and the root row fills its place. For 200,000 rows
    // that is 50,000 - 1 triangles, 150,000 points and the root, so the total is again exactly
    // rows, which main checks after reading.
    const int triangles = rows / 4;
    const int points = rows - triangles;
    std::string text = "# a triangulated surface\n";
    char buf[200];
    // The root names triangles, and they name points, before those rows appear, so a reader can
    // link the keys only once it has seen the rows they refer to.
    text += "$root$r0,triangles," + std::to_string(triangles - 1);
    for (int t = 1; t < triangles; ++t)
        text += ",$triangle$" + std::to_string(t);
    text += ",gravity,\n";
    for (int t = 1; t < triangles; ++t) {
        // Each triangle takes three points of its own: t = 1 links 3, 4 and 5, and t = 49,999
        // links 149,997 to 149,999. As points is at least three times triangles, the modulo never
        // wraps.
        const int a = (3 * t) % points;
        std::snprintf(buf, sizeof buf, "$triangle$%d,points,3,$point$%d,$point$%d,$point$%d\n", t, a,
                      (a + 1) % points, (a + 2) % points);
        text += buf;
    }
    for (int p = 0; p < points; ++p) {
        // The grid is 400 points wide with a step of 0.05, and p / 400 is an integer division
        // giving the row: p = 401 lies at (0.05, 0.05) before jitter. The jitter of at most 0.01
        // is too small to make neighbours change places.
        const double x = (p % 400) * 0.05, y = (p / 400) * 0.05;
        std::snprintf(buf, sizeof buf, "$point$%d,%.4f,%.4f,%.5f\n", p, x + jitter(rng), y + jitter(rng),
                      0.3 * std::sin(x) * std::cos(y) + jitter(rng));
        text += buf;
    }
    return text;
}

// Measurement rows: an id, a station name, a count, seven readings.
std::string firstGenerationTable(int rows) {
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 0.2);
    std::string text;
    char buf[300];
    for (int r = 0; r < rows; ++r) {
        const double t = r * 0.001;
        // The cells mix integers, text and decimals of several widths, so that a reader has to
        // type each one. There is no header row; the first line is already data.
        std::snprintf(buf, sizeof buf, "%d,st%03d,%d,%.3f,%.3f,%.2f,%.4f,%.1f,%.3f,%.6g\n", r, r % 250,
                      (r * 7) % 1000, 20 + 5 * std::sin(t) + noise(rng), 1013 + noise(rng) * 10,
                      55 + 20 * std::cos(t / 3) + noise(rng), 0.5 + noise(rng) / 10, 100 * std::sin(t / 7),
                      noise(rng), std::exp(noise(rng) * 10));
        text += buf;
    }
    return text;
}

// Links in a second pass, since keys may point forward. A cell holding a key is replaced by that
// row's list, or by None when no such row exists, and text() writes a linked list back as its
// first cell, the key. Rows are written sorted by key, so the sort is part of the write time. The
// two times are printed on one line, read first, as pythonSeconds expects.
const char* kPythonKeyed = R"PY(
import csv, re, sys, time
KEY = re.compile(r'\$[\w.]+\$.*', re.ASCII)
INT = re.compile(r'[+-]?[0-9]+')
def typed(c):
    c = c.strip()
    if c == '': return None
    if c == 'true' or c == 'false': return c == 'true'
    if INT.fullmatch(c): return int(c)
    try: return float(c)
    except ValueError: return c
def text(v, key):
    if v is None: return ''
    if isinstance(v, list): return v[0]
    if isinstance(v, float): return '%#.5g' % v
    if isinstance(v, bool): return 'true' if v else 'false'
    return str(v)
t0 = time.perf_counter()
rows, comments = {}, []
with open(sys.argv[1], newline='') as f:
    for line in f:
        line = line.rstrip('\r\n')
        if not line: continue
        if line.lstrip().startswith('#'):
            comments.append(line + '\n'); continue
        cells = [typed(c) for c in next(csv.reader([line]))]
        rows[cells[0]] = cells
for cells in rows.values():
    for i in range(1, len(cells)):
        v = cells[i]
        if isinstance(v, str) and KEY.fullmatch(v): cells[i] = rows.get(v)
t1 = time.perf_counter()
with open(sys.argv[2], 'w', newline='') as f:
    f.write(''.join(comments))
    for key in sorted(rows):
        cells = rows[key]
        f.write(','.join([key] + [text(v, key) for v in cells[1:]]) + '\n')
t2 = time.perf_counter()
print(t1 - t0, t2 - t1)
)PY";

// Whole numbers outside 32 bits become floats: 2147483648 is read as 2147483648.0. Text such as
// st007 fails both conversions and stays a string. Rows of unequal length end the script before it
// prints, which pythonSeconds then sees as a failure. Floats are written with repr, which keeps
// enough digits to read the same value back.
const char* kPythonTable = R"PY(
import csv, re, sys, time
INT = re.compile(r'[+-]?[0-9]+')
def typed(c):
    if INT.fullmatch(c) and -2**31 <= int(c) < 2**31: return int(c)
    try: return float(c)
    except ValueError: return c
t0 = time.perf_counter()
rows = [[typed(c) for c in row] for row in csv.reader(open(sys.argv[1], newline=''))]
if any(len(r) != len(rows[0]) for r in rows): raise SystemExit('unequal rows')
t1 = time.perf_counter()
with open(sys.argv[2], 'w', newline='') as f:
    w = csv.writer(f, lineterminator='\n')
    w.writerows([repr(v) if isinstance(v, float) else v for v in r] for r in rows)
t2 = time.perf_counter()
print(t1 - t0, t2 - t1)
)PY";

// Median read and write seconds of the script after one untimed warm-up.
std::pair<double, double> pythonSeconds(const char* script, const std::string& in, const std::string& out) {
    const std::string scriptPath = jsem::createTempFile("bench", ".py").path;
    writeFile(scriptPath, script);
    std::vector<double> reads, writes;
    // Six runs with the first dropped leave five, whose median is at index 2.
    for (int run = 0; run < 6; ++run) {
        const std::string cmd = "/usr/bin/python3 '" + scriptPath + "' '" + in + "' '" + out + "'";
        FILE* p = popen(cmd.c_str(), "r");
        double r = -1, w = -1;
        // Both numbers must be read; anything less ends the whole benchmark, so no rate is worked
        // out from the -1 placeholders.
        if (p == nullptr || std::fscanf(p, "%lf %lf", &r, &w) != 2) {
            std::fprintf(stderr, "the Python reference failed\n");
            std::exit(1);
        }
        // Waits for the script to end, so that runs do not overlap.
        pclose(p);
        if (run == 0) continue;
        reads.push_back(r);
        writes.push_back(w);
    }
    std::sort(reads.begin(), reads.end());
    std::sort(writes.begin(), writes.end());
    // The two medians are taken separately and may come from different runs.
    return {reads[reads.size() / 2], writes[writes.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    // "--profile keyed-read" or "keyed-write" repeats that case alone, for a profiler;
    // "--profile keyed-text" times its text apart from the file.
    const std::string profile = argc == 3 && std::strcmp(argv[1], "--profile") == 0 ? argv[2] : "";
    // The row count of both inputs, and the numerator of every rate reported at the end.
    constexpr int kRows = 200000;
    namespace csd = zupkg::fund::csd;
    namespace csv = zupkg::fund::csv;

    const std::string docText = keyedDocument(kRows);
    const std::string docPath = jsem::createTempFile("bench", ".csd").path;
    const std::string docOut = jsem::createTempFile("bench", ".csd").path;
    writeFile(docPath, docText);
    std::printf("keyed-row document: %d rows, %.1f MB\n", kRows, docText.size() / 1048576.0);

    std::unique_ptr<csd::ZuCSData> doc;
    // The profile cases repeat the work without timing it and return before the comparison. An
    // unknown profile name matches none of them, and the full benchmark runs.
    if (profile == "keyed-read") {
        for (int i = 0; i < 10; ++i) {
            doc = std::make_unique<csd::ZuCSData>();
            doc->read(docPath);
        }
        return 0;
    }
    if (profile == "keyed-write") {
        doc = std::make_unique<csd::ZuCSData>();
        doc->read(docPath);
        for (int i = 0; i < 30; ++i)
            doc->print(docOut, std::string("%1.5g"));
        return 0;
    }
    // The cleanup frees the document outside the clock. It also leaves doc empty before the next
    // run, so the assignment in the timed work has no old document to destroy.
    const double docRead = benchsupport::medianSeconds(
        [&] {
            doc = std::make_unique<csd::ZuCSData>();
            doc->read(docPath);
        },
        [&] { doc.reset(); });
    // The last cleanup left doc null, so it is read once more for the row check and the write
    // timings.
    doc = std::make_unique<csd::ZuCSData>();
    doc->read(docPath);
    // A read that lost or added rows would make its rate meaningless, so the benchmark stops here.
    if (doc->rows().size() != static_cast<size_t>(kRows)) {
        std::fprintf(stderr, "read %zu rows, expected %d\n", doc->rows().size(), kRows);
        return 1;
    }
    if (profile == "keyed-text") {
        std::string text;
        const double s = benchsupport::medianSeconds([&] {
            // Emptied on each run so that the text does not pile up from one run to the next. Set
            // beside the print time below, the result shows what part of the writing is formatting
            // and what part is the file.
            text.clear();
            doc->toAppendable(text, std::string("%1.5g"));
        });
        std::printf("keyed text alone: %.3f s\n", s);
        const double t = benchsupport::medianSeconds([&] { doc->print(docOut, std::string("%1.5g")); });
        std::printf("keyed print: %.3f s\n", t);
        return 0;
    }
    const double docWrite = benchsupport::medianSeconds([&] { doc->print(docOut, std::string("%1.5g")); });
    // The script writes to a name of its own beside docOut, leaving our output in place.
    auto [pyDocRead, pyDocWrite] = pythonSeconds(kPythonKeyed, docPath, docOut + ".py");

    const std::string tableText = firstGenerationTable(kRows);
    const std::string tablePath = jsem::createTempFile("bench", ".csv").path;
    const std::string tableOut = jsem::createTempFile("bench", ".csv").path;
    writeFile(tablePath, tableText);
    std::printf("first-generation table: %d x 10, %.1f MB\n", kRows, tableText.size() / 1048576.0);
    std::unique_ptr<csv::ZuCsvImpl> table;
    // Same pattern as for the document: the old table is freed off the clock, and the table is
    // read again afterwards for the checks and the writing.
    const double tableRead = benchsupport::medianSeconds(
        [&] {
            table = std::make_unique<csv::ZuCsvImpl>();
            table->readCommaSeparatedCsv(tablePath, true);
        },
        [&] { table.reset(); });
    table = std::make_unique<csv::ZuCsvImpl>();
    table->readCommaSeparatedCsv(tablePath, true);
    // ysize counts the rows and xsize the cells in a row, which is 10 in the generated text.
    if (table->ysize() != kRows || table->xsize() != 10) {
        std::fprintf(stderr, "read %d x %d\n", table->ysize(), table->xsize());
        return 1;
    }
    const double tableWrite = benchsupport::medianSeconds([&] { table->printCsv(tableOut); });
    auto [pyTableRead, pyTableWrite] = pythonSeconds(kPythonTable, tablePath, tableOut + ".py");

    // Seconds become rates here, so a ratio above 1 means ours is faster: 0.05 s against 0.2 s is
    // 4,000,000 against 1,000,000 rows/s, ratio 4.000.
    benchsupport::report("keyed-row read vs python3 csv", kRows / docRead, kRows / pyDocRead, "rows/s");
    benchsupport::report("keyed-row write vs python3", kRows / docWrite, kRows / pyDocWrite, "rows/s");
    benchsupport::report("first-gen table read vs python3 csv", kRows / tableRead, kRows / pyTableRead,
                         "rows/s");
    benchsupport::report("first-gen table write vs python3 csv", kRows / tableWrite, kRows / pyTableWrite,
                         "rows/s");
    std::printf("seconds: keyed read %.3f write %.3f (python3 %.3f, %.3f); table read %.3f write %.3f "
                "(python3 %.3f, %.3f)\n",
                docRead, docWrite, pyDocRead, pyDocWrite, tableRead, tableWrite, pyTableRead, pyTableWrite);
    // The goal is only printed; missing it does not change the exit code.
    std::printf("goal: at least 3 x the rate of the python3 script in each case\n");
    // These two names were made by adding a suffix and did not come from createTempFile, so they
    // are removed by hand.
    std::remove((docOut + ".py").c_str());
    std::remove((tableOut + ".py").c_str());
    jsem::deleteRegisteredFiles();
    return 0;
}
