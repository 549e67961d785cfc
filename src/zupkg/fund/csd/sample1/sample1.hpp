// The first keyed-row demonstration: reads a document of triangles and
// their points as plain rows, addressed by position, computes each
// triangle's centre of gravity and writes the document back with a row of
// the results, which the root links to.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zupkg::fund::csd::sample1 {

using Args = std::vector<std::optional<std::string>>;

class sample1 {
public:
    sample1() = default;
    // Reads standard input and writes standard output.
    static void main(const Args& args);
    // The same from and to the given paths ("-" for the standard streams).
    static void run(const std::optional<std::string>& in, const std::optional<std::string>& out,
                    const Args& args);
};

} // namespace zupkg::fund::csd::sample1
