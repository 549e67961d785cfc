// Byte-order turns of value blocks, for files written in the other order.
#pragma once

#include <cstddef>

namespace zupkg::fund::voxels {

// Reverses the bytes of each of the n values of `width` bytes (2, 4 or 8)
// at p, in place; the values need not be aligned. A width of 1 leaves the
// block as it is; any other width is an invalid argument.
void reverseValueBytes(void* p, size_t n, size_t width);

// The piece of a file read and then turned at once: small enough to stay in
// a core's own cache between the read and the turn.
inline constexpr size_t kTurnStretchBytes = size_t{256} << 10;

} // namespace zupkg::fund::voxels
