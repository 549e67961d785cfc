// The process-wide maker of key suffixes (the key page followed directly by
// a serial number in base 36) and of rows made from a template's type. Its
// state is guarded by one lock, so keys taken on several threads differ.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "zupkg/fund/csd/ZuCSDRow.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::csd {

class CSDRowManager final {
public:
    static constexpr int32_t CHAR_RADIX = 36;
    static constexpr int64_t KEY_FREQ = 1296;

    CSDRowManager() = delete;

    // The page and the serial number, which then advances.
    static std::string nextKeySuffix();
    // Uses up the next serial number and returns it.
    static int32_t takeSerialNumber();
    // Replaces the page and returns the previous one.
    static std::string setPage(const std::string& page);
    // A row of the template's type whose values are the cells (cell 0 its
    // key); the serial number its construction took is given back.
    static ZuCSDRowRef newCSDRowOfNullKey(const ZuCSDRow& templ, const oline3::ZuObjLine& cells);

    // The serial number the next key gets.
    static int32_t serialNumber();

    // n in base 36, lower case, "-" before a negative number.
    static std::string toBase36(int32_t n);

private:
    struct State;
    static State& state();
};

} // namespace zupkg::fund::csd
