// Resampling of a volume to cubic voxels by linear interpolation between
// slices, and the three spacings that describe it, kept in MI images as an
// element of their own (key 2010: a 32-bit length 24 and the three doubles
// x, y and slice spacing, big-endian).
//
// From a DICOM header table the x spacing is the first number of the
// "Pixel Spacing" item and the y spacing the second. DICOM lists the row
// spacing (the distance along y) first, so for non-square pixels the two
// are exchanged; stored elements and their readers rely on this order, and
// resampling uses only the x spacing, so it is kept.
#pragma once

#include <memory>
#include <string>

#include "zupkg/fund/mi/ZuMIElement.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::tk::Stdlib {

class ZuVoxelIsotropizer : public fund::mi::ZuMIElement,
                           public std::enable_shared_from_this<ZuVoxelIsotropizer> {
public:
    static constexpr int16_t MIKEY = 2010;

    // All spacings -1.
    ZuVoxelIsotropizer() = default;
    ZuVoxelIsotropizer(double pixelSpacingX, double pixelSpacingY, double sliceSpacing);
    // From an element the MI reader kept as raw bytes.
    explicit ZuVoxelIsotropizer(const fund::mi::ZuMIByteArray& element);
    // From a DICOM header table: the fields "Name", "Value" (with the two
    // columns after it) and "z"; a missing one is a ZuInvalidFieldNameException.
    // Spacings the table lacks stay negative.
    explicit ZuVoxelIsotropizer(const fund::mi::ZuMICsv& element);
    // From the image's element under ZuLib::MIKEY_DICOM_HEADER: none is a
    // null failure, another kind of element a type mismatch.
    explicit ZuVoxelIsotropizer(const fund::mi::ZuMappedImage& image);

    double pixelSpacingX() const { return _pixelSpacingX; }
    double pixelSpacingY() const { return _pixelSpacingY; }
    double sliceSpacing() const { return _sliceSpacing; }

    int16_t key() const override { return MIKEY; }
    void readElement(jsem::DataInputStream& in) override;
    void writeElement(jsem::DataOutputStream& out) const override;
    // "zupkg.tk.Stdlib.ZuVoxelIsotropizer, 2010, x, y, slice".
    std::string toString() const override;
    std::string className() const override { return "zupkg.tk.Stdlib.ZuVoxelIsotropizer"; }

    // The resampled slice at source slice z: rint(z * ratio), halves to even.
    int32_t zi(int32_t z) const;
    // The source slice nearest to resampled slice z: rint(z / ratio).
    int32_t zo(int32_t z) const;

    // A new image of truncated(zsize * ratio) slices, ratio = slice spacing /
    // x spacing, each rint((1 - w) s(z0) + w s(z1)) of its two source
    // slices; it carries a history line in its comment and this element.
    // A spacing that is not positive is a ZuVoxelMakingFailureException
    // ("spacing not set"): the defaults would give made-up slice counts.
    std::shared_ptr<fund::mi::ZuMappedImage> createIsotropicImage(const fund::voxels::ZuConstVoxels& source);

private:
    double zMagnificationRatio() const { return _sliceSpacing / _pixelSpacingX; }
    void readTable(const fund::mi::ZuMICsv& element);

    double _pixelSpacingX = -1.0;
    double _pixelSpacingY = -1.0;
    double _sliceSpacing = -1.0;
};

} // namespace zupkg::tk::Stdlib
