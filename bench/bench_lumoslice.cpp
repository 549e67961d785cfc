// Stepping the slices of a 512 x 512 x 256 16-bit CT-like volume in a viewer
// window, opened as `lumo ct.mi` opens it (the MI file read through the
// universal image): one Ctrl+Down key step, from the key event to the new
// slice painted on the screen, beside the plain work of any viewer in the
// same run: the 16-bit slice mapped through a grey table into a QImage and
// that image painted by a widget of the same size. A burst of 128 wheel
// notches queued at once is timed too, from the first event to the last
// slice painted, beside 128 plain copies and paints. Each case: one untimed
// warm-up, median of 5 (a step: the median of 101 steps, 5 times); rates are
// steps/s, the ratio ours over the reference. Run it under an X display.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

using zupkg::fund::uimg::ZuUniversalImage;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::lumo::ZuLumoFrame;
using zupkg::tk::lumo::ZuVoxelArea;

constexpr int32_t kXY = 512;
constexpr int32_t kZ = 256;
constexpr int kBurst = 128;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop until the widget has painted once more.
void untilPainted(PaintCounter& counter) {
    const int before = counter.paints;
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counter.paints == before && std::chrono::steady_clock::now() < give)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The reference: a widget painting one QImage filled from a slice by a table.
class PlainView : public QWidget {
public:
    PlainView(const std::vector<int16_t>& volume, int32_t min, int32_t max)
        : volume_(volume), image_(kXY, kXY, QImage::Format_RGB32), table_(1 << 16) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int32_t v = -32768; v < 32768; ++v) {
            const double d = (static_cast<double>(v) - min) * 255.0 / (max - min);
            const auto g = static_cast<uint32_t>(std::clamp(std::nearbyint(d), 0.0, 255.0));
            table_[static_cast<size_t>(v + 32768)] = 0xff000000u | g * 0x010101u;
        }
        resize(kXY, kXY);
    }
    void fill(int32_t z) {
        const int16_t* slice = volume_.data() + static_cast<size_t>(z) * kXY * kXY;
        for (int32_t y = 0; y < kXY; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
            const int16_t* from = slice + static_cast<size_t>(y) * kXY;
            for (int32_t x = 0; x < kXY; ++x)
                row[x] = table_[static_cast<size_t>(from[x] + 32768)];
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        g.drawImage(rect(), image_);
    }

private:
    const std::vector<int16_t>& volume_;
    QImage image_;
    std::vector<uint32_t> table_;
};

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median seconds of one step, over 101 steps.
double stepSeconds(const std::function<void(int)>& step, PaintCounter& counter) {
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        step(i);
        untilPainted(counter);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return medianOf(times);
}

} // namespace

int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 1;
    QApplication app(argc, argv);

    const std::vector<int16_t> values = benchsupport::realisticVolume(kXY, kXY, kZ);
    char dir[] = "/tmp/bench_lumoslice_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string mi = std::string(dir) + "/ct.mi";
    {
        auto buffer = std::make_shared<ZuMemoryVoxelBufferm>(kXY, kXY, kZ, ZuConstVoxels::Depth::BP16);
        std::memcpy(buffer->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));
        ZuUniversalImage(buffer).writeVoxels(zupkg::fund::voxels::Path(mi));
    }
    auto image = std::make_shared<ZuUniversalImage>();
    if (image->readVoxelsLocal(mi) != 1) {
        std::fprintf(stderr, "%s could not be read back\n", mi.c_str());
        return 1;
    }
    std::system((std::string("rm -rf ") + dir).c_str());

    ZuLumoFrame* w = ZuLumoFrame::create(
        std::make_unique<ZuVoxelArea>(zupkg::fund::voxels::ZuUnsignedVoxels::preferedSignedVoxels(image, 0)),
        std::string("ct.mi"), nullptr, std::nullopt, std::nullopt, false, true);
    const auto range = *w->valueRange;
    PaintCounter ourPaints;
    w->varea->installEventFilter(&ourPaints);
    untilPainted(ourPaints);

    PlainView plain(values, range[0], range[1]);
    PaintCounter plainPaints;
    plain.installEventFilter(&plainPaints);
    plain.show();
    untilPainted(plainPaints);

    // From slice 0 down, a slice a step.
    auto keyStep = [&](int) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
        QApplication::sendEvent(w, &key);
    };
    auto plainStep = [&](int i) { plain.fill(i + 1); };

    std::vector<double> ours, reference, oursBurst, referenceBurst;
    for (int round = 0; round < 6; ++round) {
        w->fixZ(0);
        untilPainted(ourPaints);
        const double o = stepSeconds(keyStep, ourPaints);
        const double r = stepSeconds(plainStep, plainPaints);

        w->fixZ(0);
        untilPainted(ourPaints);
        const auto t0 = std::chrono::steady_clock::now();
        const QPoint at(kXY / 2, kXY / 2);
        for (int i = 0; i < kBurst; ++i)
            QCoreApplication::postEvent(w->varea,
                                        new QWheelEvent(QPointF(at), QPointF(w->varea->mapToGlobal(at)),
                                                        QPoint(), QPoint(0, -120), Qt::NoButton,
                                                        Qt::NoModifier, Qt::NoScrollPhase, false));
        while (w->currentZ() != kBurst) // every event handled ...
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        untilPainted(ourPaints); // ... and the last slice shown
        const double ob = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurst; ++i) {
            plain.fill(i);
            untilPainted(plainPaints);
        }
        const double rb = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        if (round == 0) continue; // the warm-up
        ours.push_back(o);
        reference.push_back(r);
        oursBurst.push_back(ob);
        referenceBurst.push_back(rb);
    }
    const double o = medianOf(ours), r = medianOf(reference);
    const double ob = medianOf(oursBurst), rb = medianOf(referenceBurst);
    std::printf("%d x %d x %d BP16, range (%d, %d); one step: ours %.2f ms, plain copy and paint %.2f ms\n",
                kXY, kXY, kZ, range[0], range[1], o * 1e3, r * 1e3);
    benchsupport::report("slice step (Ctrl+Down)", 1 / o, 1 / r, "steps/s");
    std::printf("burst of %d wheel notches: ours %.1f ms, %d plain copies and paints %.1f ms\n", kBurst,
                ob * 1e3, kBurst, rb * 1e3);
    benchsupport::report("wheel burst, to the last slice shown", kBurst / ob, kBurst / rb, "steps/s");
    delete w;
    return 0;
}
