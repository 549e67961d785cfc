// Cutting a 100 MB comma-separated file of mixed cells into typed cells with
// the line parser, beside cat, wc -l and a raw memchr line split of the same
// bytes, and beside the same cut into lists of boxed cells.
//
//   bench_lineparse [MB] [rows | parts]
//     rows   times only the cut into rows, for profiling;
//     parts  splits the time a cell takes into the line source, making and
//            freeing the rows, the cut and filling the rows, on the mixed
//            file and on files of one kind of cell each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "BenchSupport.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/io/ZuLineSplitter.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

using zupkg::fund::io::ZuIOMacro;

namespace {
// Ten cells a line, each of a kind picked at random from five (or always
// of the given kind).
std::string makeCsv(size_t bytes, int onlyKind = -1) {
    std::mt19937 rng(12345);
    std::string out;
    out.reserve(bytes + 256);
    const char* words[] = {"sphere", "cyl", "\"a, b\"", "box", "true", "Red", "x y", ""};
    while (out.size() < bytes) {
        for (int c = 0; c < 10; ++c) {
            if (c > 0) out += ", ";
            switch (onlyKind >= 0 ? static_cast<unsigned>(onlyKind) : rng() % 5) {
            case 0:
                out += std::to_string(static_cast<int>(rng() % 200000) - 100000);
                break;
            case 1:
                out += std::to_string(static_cast<int>(rng() % 100));
                break;
            case 2: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.4f", (rng() % 2000000) / 1000.0 - 1000.0);
                out += buf;
                break;
            }
            case 3:
                out += std::to_string(rng() % 1000) + ".5f";
                break;
            default:
                out += words[rng() % 8];
                break;
            }
        }
        out += '\n';
    }
    return out;
}

// What the parts read is kept, so that none of them is optimised away.
volatile size_t kept = 0;

// Best of 11 wall times: the parts differ by a few nanoseconds a cell,
// less than a shared machine's run-to-run swing of a median.
double bestSeconds(const std::function<void()>& work) {
    double best = 1e300;
    for (int run = 0; run < 11; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// The parts of a cell's time on one file: reading and splitting its lines,
// making and freeing a row sized for ten cells per line, cutting the cells
// without a row, and the whole cut into rows, in nanoseconds a cell.
void printParts(const char* name, const std::string& path) {
    enum Part { Lines, Rows, Cut, Whole };
    size_t cells = 0, sink = 0;
    auto run = [&](Part part) {
        cells = 0;
        auto in = jsem::FileInputStream::open(path);
        zupkg::fund::io::ZuLineSplitter lines(*in, path);
        std::string_view text;
        jsem::LineScanner::CommaCell cut[64];
        while (lines.next(text)) {
            if (part == Lines) {
                sink += text.size();
            } else if (part == Rows) {
                auto row = std::make_shared<zupkg::fund::oline3::ZuCellLine>();
                row->reserveFor(10);
                sink += static_cast<size_t>(row->capacity());
            } else if (part == Cut) {
                size_t position = 0;
                cells += jsem::LineScanner::cutCommaCells(text, position, cut, 64);
                sink += cut[0].bits;
            } else {
                auto row = std::make_shared<zupkg::fund::oline3::ZuCellLine>();
                ZuIOMacro::parseSeparatedLine(text, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr,
                                              *row);
                cells += static_cast<size_t>(row->size());
            }
        }
        in->close();
    };
    const double whole = bestSeconds([&] { run(Whole); });
    const double perCell = 1e9 / static_cast<double>(cells);
    const double lines = bestSeconds([&] { run(Lines); }) * perCell;
    const double rows = bestSeconds([&] { run(Rows); }) * perCell;
    const double cut = bestSeconds([&] { run(Cut); }) * perCell;
    std::printf("%-22s ns a cell: lines %5.2f  rows made and freed %5.2f  cut %5.2f  filling the rows %5.2f  "
                "whole %5.2f (%.3f GB/s)\n",
                name, lines, rows, cut - lines, whole * perCell - cut - rows, whole * perCell,
                static_cast<double>(std::filesystem::file_size(path)) / whole / 1e9);
    kept = sink;
}

} // namespace

int main(int argc, char** argv) {
    // The size in MB may be given, for profiling on less; "rows" after it
    // times only the cut into rows.
    const size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100u) << 20;
    std::string csv = makeCsv(size);
    std::string path = jsem::createTempFile("bench", ".csv").path;
    {
        auto out = jsem::FileOutputStream::create(path);
        out->write(csv.data(), csv.size());
        out->close();
    }
    const double mb = static_cast<double>(csv.size()) / (1 << 20);
    std::printf("input: %.1f MB, %s\n", mb, path.c_str());

    // Read the file and cut every line: as the table reader does, into a new
    // row of compact cells each (rows), or into a new list of boxed cells
    // each (parseCommaSeparatedLine, for comparison).
    size_t cells = 0;
    auto cutAll = [&](bool rows) {
        cells = 0;
        if (rows) {
            // The table reader's loop: the file read a piece at a time and
            // handed out as checked lines, each cut into a new row.
            auto in = jsem::FileInputStream::open(path);
            zupkg::fund::io::ZuLineSplitter lines(*in, path);
            std::string_view text;
            while (lines.next(text)) {
                auto row = std::make_shared<zupkg::fund::oline3::ZuCellLine>();
                ZuIOMacro::parseSeparatedLine(text, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr,
                                              *row);
                cells += static_cast<size_t>(row->size());
            }
            in->close();
            return;
        }
        // For comparison: the whole file read at once and each line cut into
        // a new list of boxed cells through the scanner.
        std::string bytes = ZuIOMacro::readFileIntoString(path);
        jsem::LineScanner scanner{std::string()};
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (nl == nullptr) nl = end;
            scanner.reset(std::string_view(p, static_cast<size_t>(nl - p)), true);
            auto line = ZuIOMacro::parseCommaSeparatedLine(scanner, nullptr);
            cells += static_cast<size_t>(line->size());
            p = nl + 1;
        }
    };
    if (argc > 2 && std::strcmp(argv[2], "parts") == 0) {
        printParts("mixed cells", path);
        const char* kinds[] = {"integers of 1-6 digits", "integers of 1-2 digits", "doubles", "floats",
                               "words"};
        for (int kind = 0; kind < 5; ++kind) {
            const std::string one = jsem::createTempFile("bench", ".csv").path;
            benchsupport::writeFile(one, makeCsv(size / 4, kind));
            printParts(kinds[kind], one);
        }
        std::printf("the mixed file's cells are those five kinds at random\n");
        jsem::deleteRegisteredFiles();
        return 0;
    }
    double ours = benchsupport::medianSeconds([&] { cutAll(true); });
    std::printf("cells per run: %zu\n", cells);
    if (argc > 2 && std::strcmp(argv[2], "rows") == 0) {
        // Only the rows, for profiling.
        std::printf("line parser into rows: %.3f GB/s\n", csv.size() / ours / 1e9);
        jsem::deleteRegisteredFiles();
        return 0;
    }
    double boxed = benchsupport::medianSeconds([&] { cutAll(false); }, 3);

    double raw = benchsupport::rawLineSplitSeconds(csv);
    double cat = benchsupport::medianCommandSeconds({"cat", path});
    double wc = benchsupport::medianCommandSeconds({"wc", "-l", path});

    benchsupport::report("line parser vs cat", mb / ours, mb / cat, "MB/s");
    benchsupport::report("line parser vs wc -l", mb / ours, mb / wc, "MB/s");
    benchsupport::report("line parser vs raw memchr line split", mb / ours, mb / raw, "MB/s");
    benchsupport::report("line parser, rows vs boxed lists", mb / ours, mb / boxed, "MB/s");
    std::printf("line parser into rows: %.3f GB/s (goal: at least 0.3 GB/s)\n", csv.size() / ours / 1e9);
    jsem::deleteRegisteredFiles();
    return 0;
}
