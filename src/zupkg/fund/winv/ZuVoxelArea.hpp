// The display area: the canvas on which a voxel display window shows one z
// slice of a volume, and at the same time a voxel and pixel image that
// forwards to that volume.
//
// Two buffers sit side by side: the volume (any depth, shared with the
// caller) holds the values, and the display buffer holds one packed colour
// (red in bits 0-7) a pixel of one slice. Values reach the display only
// through the value setter; nothing redraws by itself: the owner refreshes
// a region (setMemValuesAtCurrZToMemDispBuffersUsingValueSetter), then
// flushes it, which copies it into the shadow image that painting stretches
// over the whole area. A clip box smaller than the slice thus magnifies, one
// voxel a block of equal pixels; a reversed box shows its region mirrored.
//
// The volume, the setter, the colour model and the clip box are shared
// objects: several windows may hold the very same clip box.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/voxels/ZuColorModel.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"

namespace zupkg::fund::winv {

using bbox::ZuBBox2i;
using voxels::ZuColorModel;

class ZuVoxelArea : public QWidget, public pixels::ZuAbstPixels {
public:
    using Depth = ZuConstVoxels::Depth;
    using ClipBox = std::shared_ptr<ZuBBox2i>;
    using ColorModel = std::shared_ptr<const ZuColorModel>;
    using Setter = std::shared_ptr<ZuValueSetter>;
    using Volume = std::shared_ptr<ZuVoxels>;

    // Empty: usable only after makeVoxels.
    explicit ZuVoxelArea(QWidget* parent = nullptr);
    explicit ZuVoxelArea(Volume v, QWidget* parent = nullptr);
    ZuVoxelArea(Volume v, Setter vs, QWidget* parent = nullptr);
    // Any of vs, cm and box may be null and d invalid (or empty): each is
    // then defaulted.
    ZuVoxelArea(Volume v, Setter vs, ColorModel cm, ClipBox box, QSize d, QWidget* parent = nullptr);
    ZuVoxelArea(Volume v, QSize d, QWidget* parent = nullptr);
    ~ZuVoxelArea() override;

    // A ZuDirectDisplayValueSetter for BP32, else a normalised grey over
    // the volume's whole range.
    static Setter defaultValueSetter(const ZuConstVoxels& v);
    // ZuVoxelMacro's default colour model, shared.
    static ColorModel defaultColorModel();

    // Sets the area up on v (shared); a missing v is a null failure.
    void makeVoxels(Volume v, Setter vs, ColorModel cm, ClipBox box, QSize d);
    // Sets the area up on a new in-memory copy of src's integer values.
    void makeVoxels(const ZuConstVoxels& src) override;
    void makeVoxels(const ZuConstVoxels& src, Setter vs);

    // The display buffer at x + y * xsize; only that flat index is tested
    // (an index failure past the buffer).
    void setDisplayValue(int32_t x, int32_t y, int32_t c);
    int32_t getDisplayValue(int32_t x, int32_t y) const;
    // The display buffer itself, for the setters' bulk fills.
    std::vector<uint32_t>& displayBuffer() { return dispBuffer; }
    void setMemoryValue(int32_t x, int32_t y, int32_t z, int32_t v);
    int32_t getMemoryValue(int32_t x, int32_t y, int32_t z) const;

    // Through the value setter, which decides what is written.
    void setValue(int32_t x, int32_t y, int32_t z, int32_t v) override;
    void setValue(int32_t x, int32_t y, int32_t v) override;

    // Re-runs the setter over the box of the current slice (the whole slice
    // when box is null), skipping points outside the volume; nothing is
    // pushed to the screen.
    void setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(const ZuBBox2i* box);
    void setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(const ClipBox& box) {
        setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(box.get());
    }

    // setValue(x, y, z, src.getValue(x, y, z)) for every point of the
    // inclusive box, z outermost and x innermost: a slice at a time through
    // the setter's bulk fill when src is in memory with the volume's x and y
    // sizes and the box lies inside both, else point by point.
    void setValuesFrom(const ZuConstVoxels& src, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0,
                       int32_t z1);

    // Copies the inclusive rectangle (cut to the slice) of the display
    // buffer into the shadow image and asks for a repaint; an empty
    // rectangle pushes nothing.
    void flushQuickly(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void flushQuickly(const ZuBBox2i& box) { flushQuickly(box.x0, box.y0, box.x1, box.y1); }
    void flushQuickly();
    // flushQuickly() and a repaint.
    void flush(const ZuBBox2i& box);
    void flush();
    // Draws the clip box of the shadow image over the whole area.
    void paint(QPainter& g);

    // Stores box (shared), repaints, returns the previous box; a missing
    // box is a null failure that changes nothing.
    ClipBox setClipBox(ClipBox box);
    ClipBox getClipBox() const { return clipBox; }
    // Stores vs and returns the previous setter; nothing is redrawn. A
    // missing setter is a null failure that changes nothing.
    Setter setValueSetter(Setter vs);
    Setter getValueSetter() const { return valueSetter; }
    // Kept for the next set-up: the shadow image keeps the model it was made with.
    ColorModel setColorModel(ColorModel cm);
    ColorModel getColorModel() const { return colorModel; }

    // clipBox.x0 + ax * (x1 - x0 + 1) / width, in 32-bit integers truncated
    // toward zero; a zero-wide area is an arithmetic failure.
    int32_t imageXFromAreaX(int32_t ax) const;
    int32_t imageYFromAreaY(int32_t ay) const;

    // A slice outside the volume is ignored; nothing is redrawn.
    void fixZ(int32_t z) override;
    int32_t currentZ() const override { return currZ; }
    // Drops the volume and every buffer; currentZ() keeps its value.
    void clear() override;
    bool isEmpty() const { return memBuffer == nullptr; }

    // The image interfaces, forwarded to the volume.
    bool checkIndex(int32_t x, int32_t y, int32_t z) const override;
    // checkIndex(x, y, 0).
    bool checkIndex(int32_t x, int32_t y) const override;
    Depth depth() const override;
    // The volume object itself.
    voxels::ZuBufferHandle getBuffer() const override;
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    double getDoubleValue(int32_t x, int32_t y) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y) const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getValue(int32_t x, int32_t y) const override;
    // Into the volume, past the setter and the display.
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double d) override;
    void setDoubleValue(int32_t x, int32_t y, double d) override;
    void setFloatValue(int32_t x, int32_t y, int32_t z, float f) override;
    void setFloatValue(int32_t x, int32_t y, float f) override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    const Volume& volume() const;

    // Refused (unsupported operation), changing nothing.
    std::shared_ptr<ZuVoxels> clone() const override;
    void makePixels(int32_t xsize, int32_t ysize, int32_t bits) override;
    void makePixels(int32_t xsize, int32_t ysize, Depth depth) override;
    void makePixels(const pixels::ZuConstPixels& src) override;
    void mkPixels(const pixels::ZuConstPixels& src) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                    const std::vector<int32_t>* values) override;
    void makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>& buf) override;
    void mkVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) override;
    void mkVoxels(const ZuConstVoxels& src) override;
    int32_t readGZippedVoxels(jsem::InputStream& in) override;
    int32_t readGZippedVoxels(const voxels::Path& path) override;
    int32_t readGZippedVoxels(jsem::GzipInputStream& gz) override;
    int32_t readVoxels(const std::filesystem::path& file) override;
    int32_t readVoxels(jsem::InputStream& in) override;
    int32_t readVoxels(const voxels::Path& path) override;
    int32_t readPixels(const std::filesystem::path& file) override;
    int32_t readPixels(jsem::InputStream& in) override;
    int32_t readPixels(const voxels::Path& path) override;
    int32_t readGZippedCipheredVoxels(jsem::InputStream& in, const std::vector<uint8_t>& key) override;
    int32_t readGZippedCipheredVoxels(const voxels::Path& path, const std::vector<uint8_t>& key) override;
    int32_t readVoxelss(const voxels::Path& path) override;
    int32_t writeGZippedVoxels(jsem::OutputStream& out) const override;
    int32_t writeGZippedVoxels(const voxels::Path& path) const override;
    int32_t writeGZippedVoxels(voxels::ZuGzipOutputStream& gz) const override;
    int32_t writeNonGZippedVoxels(const voxels::Path& path) const override;
    int32_t writeVoxels(const std::filesystem::path& file) const override;
    int32_t writeVoxels(jsem::OutputStream& out) const override;
    int32_t writeVoxels(const voxels::Path& path) const override;
    int32_t writePixels(const std::filesystem::path& file) const override;
    int32_t writePixels(jsem::OutputStream& out) const override;
    int32_t writePixels(const voxels::Path& path) const override;
    int32_t writeGZippedCipheredVoxels(jsem::OutputStream& out,
                                       const std::vector<uint8_t>& key) const override;
    int32_t writeGZippedCipheredVoxels(const voxels::Path& path,
                                       const std::vector<uint8_t>& key) const override;
    int32_t writeVoxelss(const voxels::Path& path) const override;
    using ZuAbstPixels::readPixels;
    using ZuAbstPixels::writePixels;
    using ZuAbstVoxels::readGZippedVoxels;
    using ZuAbstVoxels::readVoxels;
    using ZuAbstVoxels::writeGZippedVoxels;
    using ZuAbstVoxels::writeVoxels;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void makeLocal(Volume v, Setter vs, ColorModel cm, ClipBox box, QSize d);
    // The volume, or a null failure naming what was asked of an empty area.
    ZuVoxels& mem(const char* what) const;
    [[noreturn]] void refuse(const char* what) const;
    // Copies the rectangle, cut to the slice, into the shadow image.
    void toShadow(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    Setter valueSetter;
    ColorModel colorModel;
    Volume memBuffer;
    std::vector<uint32_t> dispBuffer;
    int32_t currZ = 0;
    ClipBox clipBox;
    // The shadow of the display buffer in the toolkit's packing, and the
    // model it was made with.
    QImage image;
    ColorModel imageModel;
    bool imageModelIsDefault = true;
    QSize areaSize;
};

} // namespace zupkg::fund::winv
