// A whole video, or everything a frame source delivers until it stops, as a
// read-only voxel image whose z slices are the frames.
//
// Frames are not kept in memory: each is written at once to a temporary MI
// file of its own (created exclusively, readable by the owner only, deleted
// when the process ends), and reading a voxel loads the file of its slice
// into one mapped image that stays until another slice is asked for. A
// volume is read by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/videop/ZuVideoPixels.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::fund::videop {

using voxels::Path;

class ZuZSwappingVideoVoxels : public voxels::ZuAbstVoxels {
public:
    static inline const std::string TMPFILE_PREFIX = "tmp_ZSwapVV_z";
    static inline const std::string TMPFILE_SUFFIX = ".mi";

    ZuZSwappingVideoVoxels();
    ZuZSwappingVideoVoxels(const ZuZSwappingVideoVoxels&) = delete;
    ZuZSwappingVideoVoxels& operator=(const ZuZSwappingVideoVoxels&) = delete;
    ~ZuZSwappingVideoVoxels() override;

    using ZuAbstVoxels::readVoxels;

    // Writes every frame of the source to a slice file of its own, behind
    // the slices already held, and stops the source. 1 when at least one
    // frame was written; 0 when none was. A failure on the way is handed to
    // ZuDebug::treatException and ends the reading; the frames written
    // before it stay.
    virtual int32_t readVoxels(ZuVideoPixels& source);
    // The frames of a frame grabber for the path: no path means camera 0, a
    // camera pseudo-file name that camera, any other name the video file. A
    // failure (no capture library, a file that is no video) goes to
    // ZuDebug::treatException and gives 0.
    int32_t readVoxels(const Path& path) override;

    // Those of the last frame loaded or written: the frame's width, height
    // and BP32. Before any frame a null failure.
    Depth depth() const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    // The number of slices.
    int32_t zsize() const override;
    // The value in slice z, whose file is loaded when z is not the slice
    // loaded last. A slice outside 0 to zsize() - 1 is an index failure.
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;

private:
    mi::ZuMappedImage& getImageAt(int32_t z) const;
    const mi::ZuMappedImage& current() const;
    // A mapped image holding a copy of the source's current frame.
    std::shared_ptr<mi::ZuMappedImage> copyFrame(const ZuVideoPixels& source);
    // Keeps the values of a frame image that nothing else holds, for the next frame.
    void recycle(std::shared_ptr<mi::ZuMappedImage> old);
    // Writes m to a new temporary file of slice k and returns its path; on a
    // failure the file is removed again.
    static std::string writeSlice(const mi::ZuMappedImage& m, int32_t k);

    oline3::ZuSimpleObjLine tmpFiles;
    // Loading a slice changes what the volume holds in memory, not its values.
    mutable int32_t currZ = -1;
    mutable std::shared_ptr<mi::ZuMappedImage> miAtCurrZ;
    std::shared_ptr<int32_t[]> spare;
    int64_t spareCount = 0;
};

} // namespace zupkg::fund::videop
