/*
 * Resamples a volume along z by the magnification ratio, blending neighbouring slices. The
 * spacings behind it are given directly, read back from a stored element by readElement(), or
 * searched for in a DICOM header table by readTable(), which leaves non-positive values for what
 * it does not find. createIsotropicImage() refuses such values, fills the new slices and attaches
 * the spacings to the result, both as a comment and as an element.
 */
#include "zupkg/tk/Stdlib/ZuVoxelIsotropizer.hpp"

#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/fcsv2/ZuFCsv.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using fund::voxels::ZuConstVoxels;
using Depth = ZuConstVoxels::Depth;

ZuVoxelIsotropizer::ZuVoxelIsotropizer(double pixelSpacingX, double pixelSpacingY, double sliceSpacing)
    : _pixelSpacingX(pixelSpacingX), _pixelSpacingY(pixelSpacingY), _sliceSpacing(sliceSpacing) {}

ZuVoxelIsotropizer::ZuVoxelIsotropizer(const fund::mi::ZuMIByteArray& element) {
    readElement(*element.toDataInputStream());
}

ZuVoxelIsotropizer::ZuVoxelIsotropizer(const fund::mi::ZuMICsv& element) {
    readTable(element);
}

ZuVoxelIsotropizer::ZuVoxelIsotropizer(const ZuMappedImage& image) {
    const std::shared_ptr<fund::mi::ZuMIElement> e = image.getElement(ZuLib::MIKEY_DICOM_HEADER);
    if (!e)
        throw jsem::NullReference("the image has no DICOM header element (key " +
                                  std::to_string(ZuLib::MIKEY_DICOM_HEADER) + ")");
    const auto* table = dynamic_cast<const fund::mi::ZuMICsv*>(e.get());
    if (table == nullptr)
        throw jsem::TypeMismatch(e->className() + " cannot be cast to zupkg.fund.mi.ZuMICsv");
    readTable(*table);
}

void ZuVoxelIsotropizer::readTable(const fund::mi::ZuMICsv& element) {
    if (!element.getCsv()) throw jsem::NullReference("the DICOM header element holds no table");
    const fund::fcsv2::ZuFCsv table(element.getCsv());
    const int32_t name = table.fieldIndex("Name");
    const int32_t value = table.fieldIndex("Value");
    const int32_t slice = table.fieldIndex("z");
    const int32_t rows = table.ysize();
    _pixelSpacingX = -1;
    _pixelSpacingY = -1;
    // Row 0 is not read as data, so a table needs at least two rows; -100 leaves the slice spacing
    // unset for createIsotropicImage() to refuse.
    if (rows < 2) {
        _sliceSpacing = -100;
        return;
    }
    // The words may stand anywhere in the item, but only their first letters may be of either
    // case: "pixel spacing" and "Pixel Spacing" fit, "PIXEL SPACING" does not.
    static const auto spacingItem = jsem::Regex::compile(".*[Pp]ixel.*[Ss]pacing.*");
    static const auto positionItem = jsem::Regex::compile(".*[Ii]mage.*[Pp]osition.*");
    // Until it turns positive, s works as a counter: a position row of slice 0 or 1 adds 80,
    // taking it from -100 to -20 and then to 60, whereupon the distance replaces it. Positions
    // 10.0 and 12.5 give 2.5. A single such row leaves -20, which still means not set.
    double s = -100;
    double p0 = 0, p1 = 0;
    for (int32_t i = 1; i < rows; ++i) {
        const std::optional<std::string> item = table.getString(name, i);
        if (!item || item->empty()) continue;
        // The first row with a positive spacing settles the matter; Y is taken from the column
        // after X.
        if (_pixelSpacingX < 0 && spacingItem->matches(*item)) {
            _pixelSpacingX = table.getDouble(value, i);
            _pixelSpacingY = table.getDouble(value + 1, i);
        }
        if (s < 0 && positionItem->matches(*item)) {
            const int32_t z = table.getInt(slice, i);
            if (z == 0) {
                p0 = table.getDouble(value + 2, i);
                s += 80;
            } else if (z == 1) {
                p1 = table.getDouble(value + 2, i);
                s += 80;
            }
            if (s > 0) s = std::abs(p1 - p0);
        }
        if (_pixelSpacingX > 0 && s > 0) break;
    }
    _sliceSpacing = s;
}

void ZuVoxelIsotropizer::readElement(jsem::DataInputStream& in) {
    // Skips the leading byte count that writeElement() puts there.
    in.readInt();
    // All three are read before one is stored, so a failed read leaves the spacings unchanged.
    const double x = in.readDouble();
    const double y = in.readDouble();
    const double s = in.readDouble();
    _pixelSpacingX = x;
    _pixelSpacingY = y;
    _sliceSpacing = s;
}

void ZuVoxelIsotropizer::writeElement(jsem::DataOutputStream& out) const {
    // Three doubles of 8 bytes each; the count leaves out its own 4 bytes.
    out.writeInt(24);
    out.writeDouble(_pixelSpacingX);
    out.writeDouble(_pixelSpacingY);
    out.writeDouble(_sliceSpacing);
}

std::string ZuVoxelIsotropizer::toString() const {
    return className() + ", " + std::to_string(MIKEY) + ", " + jsem::numberText(_pixelSpacingX) + ", " +
           jsem::numberText(_pixelSpacingY) + ", " + jsem::numberText(_sliceSpacing);
}

int32_t ZuVoxelIsotropizer::zi(int32_t z) const {
    // In the default rounding mode halves go to the even number: at ratio 2.5, slice 1 (2.5) gives
    // 2 and slice 3 (7.5) gives 8.
    return jsem::d2i(std::nearbyint(z * zMagnificationRatio()));
}

int32_t ZuVoxelIsotropizer::zo(int32_t z) const {
    return jsem::d2i(std::nearbyint(z / zMagnificationRatio()));
}

namespace {

// One resampled slice over contiguous storage of T (BP8, BP16, BP32).
template <class T>
void blendSlice(const ZuConstVoxels::Direct& src, const ZuConstVoxels::Direct& dst, int32_t z0, int32_t z1,
                double w, int32_t k) {
    // Counted in elements of T, not bytes. The two images may differ in row length, so each needs
    // its own plane size and row step.
    const int64_t plane = static_cast<int64_t>(src.rowLength) * src.ysize;
    const int64_t dplane = static_cast<int64_t>(dst.rowLength) * dst.ysize;
    const T* a = static_cast<const T*>(src.data) + plane * z0;
    const T* b = static_cast<const T*>(src.data) + plane * z1;
    T* out = static_cast<T*>(dst.data) + dplane * k;
    const double u = 1 - w;
    for (int32_t y = 0; y < src.ysize; ++y) {
        const T* ra = a + static_cast<int64_t>(y) * src.rowLength;
        const T* rb = b + static_cast<int64_t>(y) * src.rowLength;
        T* ro = out + static_cast<int64_t>(y) * dst.rowLength;
        for (int32_t x = 0; x < src.xsize; ++x) {
            const int32_t v = jsem::d2i(std::nearbyint(u * ra[x] + w * rb[x]));
            ro[x] = static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint32_t>(v)));
        }
    }
}

} // namespace

std::shared_ptr<ZuMappedImage> ZuVoxelIsotropizer::createIsotropicImage(const ZuConstVoxels& source) {
    // Negated comparisons, so that NaN is refused along with zero and negative spacings.
    if (!(_pixelSpacingX > 0) || !(_sliceSpacing > 0))
        throw fund::voxels::ZuVoxelMakingFailureException("spacing not set");
    const double ratio = zMagnificationRatio();
    const int32_t xs = source.xsize(), ys = source.ysize(), zs = source.zsize();
    const int32_t nz = jsem::d2i(zs * ratio);
    auto result = std::make_shared<ZuMappedImage>(xs, ys, nz, source.depth());

    const std::optional<ZuConstVoxels::Direct> src = source.directVoxels();
    const std::optional<ZuConstVoxels::Direct> dst = result->directVoxels();
    const Depth depth = source.depth();
    // Raw access needs both images to expose storage of the source's depth; otherwise the voxel
    // loop below applies the same blend through getValue and setValue.
    const bool typed = src && dst && src->depth == depth && dst->depth == depth &&
                       (depth == Depth::BP8 || depth == Depth::BP16 || depth == Depth::BP32);
    for (int32_t k = 0; k < nz; ++k) {
        const double p = k / ratio;
        const int32_t z0 = jsem::d2i(p);
        // The cap keeps the upper neighbour within the source. With 10 slices and ratio 2.5, k = 4
        // gives p = 1.6, so 0.4 of slice 1 plus 0.6 of slice 2; k = 24 gives p = 9.6, where both
        // neighbours are slice 9 and the last slice is repeated.
        const int32_t z1 = jsem::d2i(std::min(p + 1, static_cast<double>(zs - 1)));
        const double w = p - z0;
        if (typed) {
            if (depth == Depth::BP8)
                blendSlice<int8_t>(*src, *dst, z0, z1, w, k);
            else if (depth == Depth::BP16)
                blendSlice<int16_t>(*src, *dst, z0, z1, w, k);
            else
                blendSlice<int32_t>(*src, *dst, z0, z1, w, k);
            continue;
        }
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                result->setValue(x, y, k,
                                 jsem::d2i(std::nearbyint((1 - w) * source.getValue(x, y, z0) +
                                                          w * source.getValue(x, y, z1))));
    }

    const std::string& L = fund::io::ZuIOMacro::LSEP;
    result->addCmt(L + toString() + ", slice convertion, " + std::to_string(zs) + ", " + std::to_string(nz) +
                   L);
    // An object owned by a shared_ptr is attached itself; another, such as a local variable, is
    // copied, since the result may outlive it.
    std::shared_ptr<ZuVoxelIsotropizer> self = weak_from_this().lock();
    if (!self) self = std::make_shared<ZuVoxelIsotropizer>(*this);
    result->addElement(self);
    return result;
}

} // namespace zupkg::tk::Stdlib
