// Work split over a few threads, for loops whose pieces are independent.
#pragma once

#include <cstddef>
#include <functional>

namespace jsem {

// The processors this process may run on (its affinity), at least 1.
int availableProcessors();

// Runs work(0) ... work(count - 1), each once, on up to count threads, this
// one among them, and returns when all have ended. The first failure, in
// index order, is raised once every piece has stopped; a piece cannot
// stop the others.
void runPieces(size_t count, const std::function<void(size_t)>& work);

} // namespace jsem
