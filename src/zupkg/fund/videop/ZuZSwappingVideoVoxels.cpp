#include "zupkg/fund/videop/ZuZSwappingVideoVoxels.hpp"

#include <unistd.h>

#include <utility>

#include "jsem/BufferedStream.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Format.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace zupkg::fund::videop {

using debug::ZuDebug;

ZuZSwappingVideoVoxels::ZuZSwappingVideoVoxels() = default;

ZuZSwappingVideoVoxels::~ZuZSwappingVideoVoxels() = default;

std::shared_ptr<mi::ZuMappedImage> ZuZSwappingVideoVoxels::copyFrame(const ZuVideoPixels& source) {
    int32_t w = source.xsize(), h = source.ysize();
    Depth d = source.depth();
    if (d == Depth::BP32) {
        // The values of the frame before last when nothing holds them any
        // more: fresh memory for every frame costs more than the copy itself.
        voxels::ZuArray3<int32_t> values;
        int64_t count = static_cast<int64_t>(w) * h;
        if (spare && spare.use_count() == 1 && spareCount == count)
            values = voxels::ZuArray3<int32_t>(spare, count, w, h, 1);
        else
            values = voxels::ZuArray3<int32_t>::forOverwrite(w, h, 1);
        spare.reset();
        if (auto* grab = dynamic_cast<const ZuVideoPixelsGrab*>(&source)) {
            grab->copyFrame(values.data());
        } else {
            for (int32_t y = 0; y < h; ++y) {
                int32_t* row = values.row(0, y);
                for (int32_t x = 0; x < w; ++x)
                    row[x] = source.getValue(x, y);
            }
        }
        return std::make_shared<mi::ZuMappedImage>(std::move(values));
    }
    auto m = std::make_shared<mi::ZuMappedImage>(w, h, 1, d);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            m->setValue(x, y, 0, source.getValue(x, y));
    return m;
}

std::string ZuZSwappingVideoVoxels::writeSlice(const mi::ZuMappedImage& m, int32_t k) {
    jsem::TempFile f = jsem::createTempFile(TMPFILE_PREFIX + jsem::format("%09d.", k), TMPFILE_SUFFIX);
    try {
        jsem::BufferedOutputStream out(std::make_unique<jsem::FdOutputStream>(f.fd, true, f.path),
                                       static_cast<size_t>(streamBufferSize()));
        m.writeVoxels(static_cast<jsem::OutputStream&>(out));
        out.close();
    } catch (...) {
        // A slice that was not written completely is no slice.
        ::unlink(f.path.c_str());
        throw;
    }
    return f.path;
}

void ZuZSwappingVideoVoxels::recycle(std::shared_ptr<mi::ZuMappedImage> old) {
    if (!old || old.use_count() != 1) return;
    try {
        voxels::ZuArray3<int32_t> a = old->getBuffer32();
        old.reset();
        if (a.block().use_count() == 1) {
            spare = a.block();
            spareCount = a.count();
        }
    } catch (const jsem::Failure&) {
        // Values of another kind (a slice read made them anew): nothing to reuse.
    }
}

int32_t ZuZSwappingVideoVoxels::readVoxels(ZuVideoPixels& source) {
    // The treater is called outside the try blocks that catch, so that a
    // failure it raises (the wrapping mode) is not treated a second time.
    int32_t written = 0;
    try {
        source.grabFirst();
        for (int32_t k = 0;; ++k) {
            try {
                std::shared_ptr<mi::ZuMappedImage> m = copyFrame(source);
                tmpFiles.add(std::make_shared<jsem::String>(writeSlice(*m, k)));
                // The image in memory is now this frame, whatever slice was
                // loaded before.
                recycle(std::exchange(miAtCurrZ, std::move(m)));
                currZ = -1;
                ++written;
            } catch (const std::exception& e) {
                ZuDebug::treatException(e);
                break;
            }
            if (!source.grabNext()) break;
        }
    } catch (...) {
        // The treater raised: release the source all the same.
        try {
            source.stop();
        } catch (...) {
            // The failure on its way out is the one to report.
        }
        throw;
    }
    source.stop();
    return written > 0 ? RW_FINISHED : RW_UNDEF;
}

int32_t ZuZSwappingVideoVoxels::readVoxels(const Path& path) {
    std::unique_ptr<ZuVideoPixelsGrab> source;
    try {
        source = std::make_unique<ZuVideoPixelsGrab>(path);
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
        return RW_UNDEF;
    }
    return readVoxels(static_cast<ZuVideoPixels&>(*source));
}

const mi::ZuMappedImage& ZuZSwappingVideoVoxels::current() const {
    if (!miAtCurrZ) throw jsem::NullReference("no frame has been read");
    return *miAtCurrZ;
}

mi::ZuMappedImage& ZuZSwappingVideoVoxels::getImageAt(int32_t z) const {
    if (z < 0 || z >= zsize())
        throw jsem::IndexError("slice " + std::to_string(z) + " outside 0 to " + std::to_string(zsize() - 1));
    if (z != currZ) {
        currZ = z;
        try {
            const auto& file = jsem::as<jsem::String>(tmpFiles.get(z)).value();
            miAtCurrZ->readVoxels(std::filesystem::path(file));
        } catch (const std::exception& e) {
            ZuDebug::treatException(e);
        }
    }
    return *miAtCurrZ;
}

ZuZSwappingVideoVoxels::Depth ZuZSwappingVideoVoxels::depth() const {
    return current().depth();
}

int32_t ZuZSwappingVideoVoxels::xsize() const {
    return current().xsize();
}

int32_t ZuZSwappingVideoVoxels::ysize() const {
    return current().ysize();
}

int32_t ZuZSwappingVideoVoxels::zsize() const {
    return tmpFiles.size();
}

int32_t ZuZSwappingVideoVoxels::getValue(int32_t x, int32_t y, int32_t z) const {
    return getImageAt(z).getValue(x, y, 0);
}

int32_t ZuZSwappingVideoVoxels::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return getImageAt(z).getUnsignedValue(x, y, 0);
}

} // namespace zupkg::fund::videop
