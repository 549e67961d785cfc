// The displayer's start-up on a scene file of 1,000,000 sphere and point
// rows: from the command line (the application object's main) to the first
// drawn frame, beside the CSV table's read of the same file, each run in a
// fresh process as a user's start-up is; and the scene reader alone, its
// primitives discarded, beside the same read. Then a scene of 500,000
// spheres: the peak resident memory of its start-up to the first frame,
// beside the table read's of the same file. Needs a display (or xvfb-run).
//
//   bench_startup [--spheres N]   N of the rows are spheres (default 10000),
//                                 the others points.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "gui/Application.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "scene/Canvas3D.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuMain.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// This process's peak resident memory in KiB.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

zupkg::tk::vistra3::ZuVistraFrame* shownFrame() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<zupkg::tk::vistra3::ZuVistraFrame*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// One start-up: prints the whole time, then its parts (reading and building,
// display, first frame).
int startupOnce(const char* path) {
    scene::GraphicsConfiguration::installDefaultFormat();
    gui::ensureApplication();
    const auto t0 = Clock::now();
    zupkg::tk::vistra3::ZuMain application;
    application.main({std::string(path)});
    auto* frame = shownFrame();
    if (frame == nullptr || !frame->area()->isDisplayed()) {
        std::fprintf(stderr, "no scene window\n");
        std::quick_exit(1);
    }
    const QImage first = frame->area()->readFrame();
    const double total = since(t0);
    if (first.isNull()) std::quick_exit(1);
    std::printf("%.6f %ld\n", total, peakResidentKiB());
    std::fflush(stdout);
    std::quick_exit(0);
}

// The parts of one start-up, for the profile line: the table read (until the
// window row asks for its window), the window's making, the rows, the scene
// made live, the frame drawn on show, and the read-back of the first frame.
int partsOnce(const char* path) {
    scene::GraphicsConfiguration::installDefaultFormat();
    gui::ensureApplication();
    auto t = Clock::now();
    double table = -1.0, window = 0.0;
    zupkg::tk::vistra3::ZuCsvIO::setFrameMaker(
        [&](const std::optional<std::string>& title, int32_t w, int32_t h, bool sync) {
            if (table < 0.0) table = since(t);
            const auto made = Clock::now();
            auto* f = zupkg::tk::vistra3::ZuVistraFrame::create(title, w, h, sync);
            window += since(made);
            return f;
        });
    auto* frame = zupkg::tk::vistra3::ZuCsvIO::readVistraFrame(path);
    const double read = since(t);
    t = Clock::now();
    frame->display();
    const double display = since(t);
    t = Clock::now();
    QCoreApplication::processEvents();
    const double shown = since(t);
    t = Clock::now();
    const QImage first = frame->area()->readFrame();
    const double draw = since(t);
    std::printf("%.6f %.6f %.6f %.6f %.6f %.6f\n", read, display + shown, draw, table, window, shown);
    std::fflush(stdout);
    std::quick_exit(first.isNull() ? 1 : 0);
}

// A window that takes the rows' primitives and builds nothing with them, so
// that the reader's own share of the start-up shows.
class DiscardingFrame : public zupkg::tk::vistra3::ZuVistraFrame {
public:
    using ZuVistraFrame::ZuVistraFrame;
    void addPoint(double, double, double, const Color&) override {}
    void addSphere(double, double, double, double, const Color&) override {}
};

int readerOnce(const char* path) {
    scene::GraphicsConfiguration::installDefaultFormat();
    gui::ensureApplication();
    zupkg::tk::vistra3::ZuCsvIO::setFrameMaker(
        [](const std::optional<std::string>& title, int32_t w, int32_t h, bool sync) {
            return new DiscardingFrame(title, w, h, sync);
        });
    const auto t0 = Clock::now();
    auto* frame = zupkg::tk::vistra3::ZuCsvIO::readVistraFrame(path);
    const double s = since(t0);
    std::printf("%.6f\n", s);
    std::fflush(stdout);
    std::quick_exit(frame != nullptr ? 0 : 1);
}

int readOnce(const char* path) {
    const auto t0 = Clock::now();
    zupkg::fund::csv2::ZuCsvImpl table;
    table.readCommaSeparatedCsv(std::string(path));
    const double s = since(t0);
    std::printf("%.6f %ld\n", s, peakResidentKiB());
    std::fflush(stdout);
    std::quick_exit(table.ysize() > 0 ? 0 : 1);
}

std::vector<double> child(const std::string& self, const char* mode, const std::string& path) {
    const std::string cmd = self + " " + mode + " '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<double> values;
    double v;
    while (p != nullptr && std::fscanf(p, "%lf", &v) == 1)
        values.push_back(v);
    if (p == nullptr || pclose(p) != 0) values.clear();
    return values;
}

// Median of five runs after one untimed warm-up.
double median(const std::string& self, const char* mode, const std::string& path) {
    std::vector<double> times;
    for (int run = 0; run < 6; ++run) {
        const auto v = child(self, mode, path);
        if (v.empty()) {
            std::fprintf(stderr, "%s failed\n", mode);
            std::exit(1);
        }
        if (run > 0) times.push_back(v[0]);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A scene file of rows rows, spheres of them spheres spread evenly among
// points, in a registered temporary file.
std::string writeScene(int rows, int spheres) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(-10.0, 10.0), radius(0.05, 0.5);
    std::string csv = "window-parameters, Bench, 400, 400, no, adjust\n";
    csv.reserve(static_cast<size_t>(rows) * 44);
    char buf[160];
    const int every = spheres > 0 ? std::max(1, rows / spheres) : rows + 1;
    for (int i = 0; i < rows; ++i) {
        if (i % every == 0 && i / every < spheres)
            std::snprintf(buf, sizeof buf, "sphere, %.4f, %.4f, %.4f, %.3f, cn, red\n", pos(rng), pos(rng),
                          pos(rng), radius(rng));
        else
            std::snprintf(buf, sizeof buf, "point, %.4f, %.4f, %.4f, cn, white\n", pos(rng), pos(rng),
                          pos(rng));
        csv += buf;
    }
    const std::string path = jsem::createTempFile("bench", ".csv").path;
    auto out = jsem::FileOutputStream::create(path);
    out->write(csv.data(), csv.size());
    out->close();
    return path;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--startup") == 0) return startupOnce(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--parts") == 0) return partsOnce(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readOnce(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--reader") == 0) return readerOnce(argv[2]);
    int spheres = 10000;
    if (argc == 3 && std::strcmp(argv[1], "--spheres") == 0) spheres = std::atoi(argv[2]);
    if (!gui::hasDisplay()) {
        std::fprintf(
            stderr,
            "bench_startup needs a display: run it under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
        return 2;
    }

    const int rows = 1000000;
    const std::string path = writeScene(rows, spheres);
    const double mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    std::printf("input: %d rows (%d spheres, %d points), %.1f MB\n", rows, spheres, rows - spheres, mb);

    const std::string self = argv[0];
    const double startup = median(self, "--startup", path);
    const double read = median(self, "--read", path);
    const double reader = median(self, "--reader", path);
    const auto parts = child(self, "--parts", path);
    std::printf("start-up to the first frame: %.3f s; table read: %.3f s; scene reader with the primitives "
                "discarded: %.3f s\n",
                startup, read, reader);
    if (parts.size() == 6) {
        std::printf(
            "parts of one start-up: reading and building %.3f s, display %.3f s, first frame %.3f s\n",
            parts[0], parts[1], parts[2]);
        std::printf(
            "  of which: table read %.3f s, window made %.3f s, rows and the rest of the reader %.3f s, "
            "scene made live %.3f s, frame drawn on show %.3f s\n",
            parts[3], parts[4], parts[0] - parts[3] - parts[4], parts[1] - parts[5], parts[5]);
    }
    benchsupport::report("start-up vs table read", rows / startup, rows / read, "rows/s");
    benchsupport::report("scene reader without building vs table read", rows / reader, rows / read, "rows/s");
    std::printf("goal: the whole start-up within 2x of the table read (ratio >= 0.5)\n");

    // Memory: one start-up of a large sphere scene, beside the table read of
    // the same file; one run each, the peak is no matter of chance.
    const int many = 500000;
    const std::string big = writeScene(many, many);
    const auto bigStartup = child(self, "--startup", big);
    const auto bigRead = child(self, "--read", big);
    if (bigStartup.size() != 2 || bigRead.size() != 2) {
        std::fprintf(stderr, "the %d-sphere start-up failed\n", many);
        return 1;
    }
    const double gib = 1024.0 * 1024.0;
    std::printf("%d spheres (%.1f MB): start-up to the first frame %.3f s, peak resident %.3f GiB; "
                "table read %.3f s, peak resident %.3f GiB\n",
                many, static_cast<double>(std::filesystem::file_size(big)) / (1 << 20), bigStartup[0],
                bigStartup[1] / gib, bigRead[0], bigRead[1] / gib);
    std::printf("goal: the %d-sphere start-up under 2 GiB resident\n", many);
    jsem::deleteRegisteredFiles();
    return 0;
}
