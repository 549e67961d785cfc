// The gzip writer of image files: one member at the default deflate level
// whose header is always 1F 8B 08 00 00 00 00 00 00 00, so that the same
// image always gives the same file. The platform's writer is exactly that.
#pragma once

#include "jsem/Gzip.hpp"

namespace zupkg::fund::voxels {

using ZuGzipOutputStream = jsem::GzipOutputStream;

} // namespace zupkg::fund::voxels
