// The vector instruction sets that hand-written loops come in, and which of
// them this processor runs (found at run time), so that a loop built for
// each is chosen, and checked against the portable one, in one way.
#pragma once

#include <vector>

namespace jsem {

enum class VectorLevel { Portable, Avx2, Avx512 };

// "portable", "AVX2", "AVX-512".
const char* nameOf(VectorLevel level);
// Whether this processor has the level's instructions (the portable level
// always).
bool runs(VectorLevel level);
// The levels this processor runs, the portable one first and the fastest last.
std::vector<VectorLevel> runnableLevels();

} // namespace jsem
