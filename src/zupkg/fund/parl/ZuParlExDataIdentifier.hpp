// The record numbers of a PARL header's extra-data list.
#pragma once

#include <cstdint>

namespace zupkg::fund::parl {

class ZuParlExDataIdentifier {
public:
    // Ends the record list; never the number of a record.
    static constexpr int32_t YINOCODE = 0;
    // A comment text.
    static constexpr int32_t YICOMENT = 1;
    // Declared for other programs' records; nothing here gives them a meaning.
    // YLABEL shares the comment's number.
    static constexpr int32_t YLABEL = 1;
    static constexpr int32_t YBINARY = 2;
    static constexpr int32_t YGRAY = 3;
};

} // namespace zupkg::fund::parl
