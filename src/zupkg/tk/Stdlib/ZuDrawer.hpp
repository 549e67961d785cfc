// Raster drawing into the image the caller passes: segments, lines across the
// image, rectangles, quadrilaterals, bands, circles, discs, rings, conics,
// cross cursors, filled boxes and balls. Nothing is kept and nothing is
// allocated.
//
// A point is written only where the image's own checkIndex accepts it;
// points outside are skipped silently, and degenerate figures (negative
// radii, reversed filled boxes, an inner radius beyond the outer) draw
// nothing. drawSegment (and the figures drawn with it) and drawEllipse hand a
// failure raised at one point, row or column to ZuDebug::handleException and
// go on; the other functions pass such failures to the caller.
//
// Loops run in 64 bits, so ends at the 32-bit limits cannot wrap or loop
// forever; drawSegment visits only the part of its range inside the image.
// In-memory images are written over their storage with the same bounds.
#pragma once

#include <cstdint>

namespace zupkg::fund::voxels {
class ZuVoxels;
}
namespace zupkg::fund::pixels {
class ZuPixels;
}

namespace zupkg::tk::Stdlib {

class ZuDrawer final {
public:
    using ZuPixels = fund::pixels::ZuPixels;
    using ZuVoxels = fund::voxels::ZuVoxels;

    ZuDrawer() = default;

    // Steps along x when |dy| < |dx|, else along y (also when they are
    // equal); coinciding ends set that one point.
    static void drawSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value, ZuPixels& pixels);
    static void drawHorizontalSegment(int32_t x0, int32_t x1, int32_t y, int32_t value, ZuPixels& pixels);
    static void drawVerticalSegment(int32_t x, int32_t y0, int32_t y1, int32_t value, ZuPixels& pixels);
    // a x + b y + c = 0 across the image; |b| < 0.001 counts as vertical.
    static void drawLine(double a, double b, double c, int32_t value, ZuPixels& pixels);
    // The outline, corners in either order.
    static void drawRectangleSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value,
                                    ZuPixels& pixels);
    // x0..x1 by y0..y1 as given: reversed corners draw nothing.
    static void drawFilledRectangleSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value,
                                          ZuPixels& pixels);
    // The closed quadrilateral 1-2-3-4-1.
    static void drawSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                           int32_t y4, int32_t value, ZuPixels& pixels);
    // The outline of the band of the width around the segment.
    static void drawBand(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t value,
                         ZuPixels& pixels);
    static void drawCircle(int32_t x, int32_t y, int32_t r, int32_t value, ZuPixels& pixels);
    // drawCircle on an image that takes no point outside its sizes (a
    // display area): the same points, its loops cut to the sizes, so that
    // an outsized radius costs no more than the image does.
    static void drawCircleWithinSizes(int32_t x, int32_t y, int32_t r, int32_t value, ZuPixels& pixels);
    static void drawFilledCircle(int32_t x, int32_t y, int32_t r, int32_t value, ZuPixels& pixels);
    // The points whose distance from (x, y) lies in [innerRadius, outerRadius].
    static void drawRing(int32_t x, int32_t y, int32_t outerRadius, int32_t innerRadius, int32_t value,
                         ZuPixels& pixels);
    // a x^2 + b x y + c y^2 + d x + e y + f = 0, solved per row and per column.
    static void drawEllipse(double a, double b, double c, double d, double e, double f, int32_t value,
                            ZuPixels& pixels);
    // Four arms from size to 2 size away from (x, y).
    static void drawCrossCursor(int32_t x, int32_t y, int32_t size, int32_t value, ZuPixels& pixels);
    // Four arms, innerValue from size to 2 size, outerValue from 2 size to 4 size.
    static void drawCrossCursor(int32_t x, int32_t y, int32_t size, int32_t innerValue, int32_t outerValue,
                                ZuPixels& pixels);
    static void drawFilledCube(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                               int32_t value, ZuVoxels& voxels);
    static void drawFilledSphere(int32_t x, int32_t y, int32_t z, int32_t r, int32_t value, ZuVoxels& voxels);
    static void setValue(ZuPixels& pixels, int32_t x, int32_t y, int32_t value);
    static void setValue(ZuVoxels& voxels, int32_t x, int32_t y, int32_t z, int32_t value);
    // low when the midpoint of low and high lies below value, else high.
    static int32_t salientValue(int32_t value, int32_t low, int32_t high);
    // Per channel of a packed colour (red bits 0-7, green 8-15, blue 16-23):
    // 0 above 127, else 255.
    static int32_t salientValueColor(int32_t colour);
};

} // namespace zupkg::tk::Stdlib
