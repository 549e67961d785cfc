// Cutting a 100 MB comma-separated file of mixed cells into typed cells with
// the line parser, beside cat, wc -l and a raw memchr line split of the same
// bytes, and beside the same cut into lists of boxed cells.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
std::string makeCsv(size_t bytes) {
    std::mt19937 rng(12345);
    std::string out;
    out.reserve(bytes + 256);
    const char* words[] = {"sphere", "cyl", "\"a, b\"", "box", "true", "Red", "x y", ""};
    while (out.size() < bytes) {
        for (int c = 0; c < 10; ++c) {
            if (c > 0) out += ", ";
            switch (rng() % 5) {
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
