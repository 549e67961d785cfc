/*
 * Key suffixes are built by joining a page text, first derived from the clock, to a counter
 * written in base 36. One shared state holds both, and each function that reads or changes them
 * takes its lock. Making a row from a template advances the counter during construction and then
 * steps it back, so these rows use up no numbers.
 */
#include "zupkg/fund/csd/CSDRowManager.hpp"

#include <chrono>
#include <typeinfo>

#include "jsem/Failure.hpp"

namespace zupkg::fund::csd {

struct CSDRowManager::State {
    State() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        // The remainder is 0 to 1295, so the page is one or two digits without padding: 35 gives
        // "z", 1295 gives "zz".
        keyPage = toBase36(static_cast<int32_t>(ms % KEY_FREQ));
    }
    // Re-entered: a row made under the lock takes its key through it.
    std::recursive_mutex lock;
    std::string keyPage;
    int32_t keySerialNumber = 0;
};

CSDRowManager::State& CSDRowManager::state() {
    // Made when the manager is first used.
    static State s;
    return s;
}

std::string CSDRowManager::toBase36(int32_t n) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (n == 0) return "0";
    // Unsigned, so the most negative number needs no special case.
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    // The largest magnitude, 2147483648, is below 36^6, so six digits are enough.
    char buf[8];
    size_t p = sizeof buf;
    // Digits come lowest first, so the buffer fills from its end: 71 stores "z", then "1", giving
    // "1z".
    while (m != 0) {
        buf[--p] = digits[m % CHAR_RADIX];
        m /= CHAR_RADIX;
    }
    std::string out;
    if (n < 0) out += '-';
    out.append(buf + p, sizeof buf - p);
    return out;
}

std::string CSDRowManager::nextKeySuffix() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::string suffix = s.keyPage + toBase36(s.keySerialNumber);
    // Adding unsigned lets the counter wrap after 2147483647 without signed overflow.
    s.keySerialNumber = static_cast<int32_t>(static_cast<uint32_t>(s.keySerialNumber) + 1u);
    return suffix;
}

int32_t CSDRowManager::takeSerialNumber() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const int32_t n = s.keySerialNumber;
    s.keySerialNumber = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
    return n;
}

// The counter is left alone, so numbering continues under the new page.
std::string CSDRowManager::setPage(const std::string& page) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::string previous = std::move(s.keyPage);
    s.keyPage = page;
    return previous;
}

int32_t CSDRowManager::serialNumber() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.keySerialNumber;
}

ZuCSDRowRef CSDRowManager::newCSDRowOfNullKey(const ZuCSDRow& templ, const oline3::ZuObjLine& cells) {
    State& s = state();
    // Held until the number is given back, so no other thread can take one in between.
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A failing construction has taken no number, or has given its own back.
    ZuCSDRowRef row = templ.newOfSameType();
    if (!row) throw jsem::NullReference("the template " + templ.className() + " made no row");
    // Gives back the number the construction took.
    s.keySerialNumber = static_cast<int32_t>(static_cast<uint32_t>(s.keySerialNumber) - 1u);
    if (typeid(*row) != typeid(templ))
        throw jsem::TypeMismatch("the template " + templ.className() + " makes rows of another type");
    for (int32_t i = 0; i < cells.size(); ++i)
        row->set(i, cells.get(i));
    return row;
}

} // namespace zupkg::fund::csd
