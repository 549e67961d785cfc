// What a pointer of the vector minimisers points to, or the null-reference
// failure naming what is missing (a vector of a depth the maker does not
// make, an unset line, an energy that gave no gradient).
#pragma once

#include <string>

#include "jsem/Failure.hpp"

namespace zupkg::tk::optSearcher3 {

template <class P> auto& need(const P& p, const char* what) {
    if (!p) throw jsem::NullReference(std::string(what) + " is missing");
    return *p;
}

} // namespace zupkg::tk::optSearcher3
