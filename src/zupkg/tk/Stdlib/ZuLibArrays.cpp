// ZuLib: array, vector and text utilities.
#include <cmath>

#include "jsem/Arith.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

namespace {

[[noreturn]] void outOfBounds(size_t index, size_t length) {
    throw jsem::IndexError("Index " + std::to_string(index) + " out of bounds for length " +
                           std::to_string(length));
}

double at(const std::vector<double>& values, size_t index) {
    if (index >= values.size()) outOfBounds(index, values.size());
    return values[index];
}

// Runs before the callers write to point, so a throw leaves point unchanged. The size doubles as
// the index of the first missing element: a vector of two is reported as index 2 for length 2.
void needThree(const std::vector<double>& origin, const std::vector<double>& point) {
    if (origin.size() < 3) outOfBounds(origin.size(), origin.size());
    if (point.size() < 3) outOfBounds(point.size(), point.size());
}

} // namespace

std::vector<int32_t> ZuLib::addIntToIntArray(const std::vector<int32_t>& array, int32_t v) {
    std::vector<int32_t> out;
    out.reserve(array.size() + 1);
    out.insert(out.end(), array.begin(), array.end());
    out.push_back(v);
    return out;
}

// The result is one shorter than the input however often v occurs: occurrences are skipped and
// places left over stay 0. Removing 5 from {5, 7, 5, 9} gives {7, 9, 0}. An empty array has no
// such size and throws.
std::vector<int32_t> ZuLib::delIntFromIntArray(const std::vector<int32_t>& array, int32_t v) {
    if (array.empty()) throw jsem::NegativeSize("-1");
    std::vector<int32_t> out(array.size() - 1, 0);
    size_t next = 0;
    for (int32_t e : array) {
        if (e == v) continue;
        // Without v every element is kept, one more than the result holds.
        if (next >= out.size()) outOfBounds(next, out.size());
        out[next++] = e;
    }
    return out;
}

std::vector<jsem::ObjectRef> ZuLib::concat(const std::vector<jsem::ObjectRef>& a,
                                           const std::vector<jsem::ObjectRef>& b) {
    std::vector<jsem::ObjectRef> out;
    out.reserve(a.size() + b.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Moves point along the line through origin, in place: t 0 puts it on origin, t 2 doubles the
// distance, so origin 1 and coordinate 3 give 5. The returned reference is the argument itself.
std::vector<double>& ZuLib::extendVectorLength(const std::vector<double>& origin, std::vector<double>& point,
                                               double t) {
    needThree(origin, point);
    for (size_t i = 0; i < 3; ++i)
        point[i] = origin[i] + t * (point[i] - origin[i]);
    return point;
}

// Keeps the direction from origin and replaces the distance. With origin at zero, point (3, 0, 4)
// and length 10, d is 5 and point becomes (6, 0, 8). The two points must differ, since d 0 yields
// NaN.
std::vector<double>& ZuLib::setVectorLength(const std::vector<double>& origin, std::vector<double>& point,
                                            double length) {
    needThree(origin, point);
    double sum = 0;
    for (size_t i = 0; i < 3; ++i)
        sum += (point[i] - origin[i]) * (point[i] - origin[i]);
    // Must be complete before the next loop, which overwrites the coordinates the distance is
    // measured from.
    const double d = std::sqrt(sum);
    for (size_t i = 0; i < 3; ++i)
        point[i] = origin[i] + length * (point[i] - origin[i]) / d;
    return point;
}

// The box lists the three lower bounds, then the three upper ones, and its faces count as inside.
// A NaN coordinate fails its comparison and gives false.
bool ZuLib::in(double x, double y, double z, const std::vector<double>& box) {
    // The bounds are read in the order of the tests, each only when needed.
    return at(box, 0) <= x && x <= at(box, 3) && at(box, 1) <= y && y <= at(box, 4) && at(box, 2) <= z &&
           z <= at(box, 5);
}

// The three coordinates are read before the box, so a short point throws even where x alone would
// have decided.
bool ZuLib::in(const std::vector<double>& point, const std::vector<double>& box) {
    return in(at(point, 0), at(point, 1), at(point, 2), box);
}

double ZuLib::min(double a, double b, double c) {
    auto min2 = [](double p, double q) {
        if (std::isnan(p) || std::isnan(q)) return std::nan("");
        // The two zeros compare equal, so p < q could not prefer -0.0; the sign bit decides.
        if (p == 0 && q == 0) return std::signbit(p) ? p : q;
        return p < q ? p : q;
    };
    return min2(min2(a, b), c);
}

// Puts word after every n-th UTF-16 unit, the last one included when it falls on a multiple: "-"
// into "abcdef" with n 2 gives "ab-cd-ef-". A missing word is inserted as the text "null".
std::string ZuLib::insertWordToStringBy(const std::optional<std::string>& word, const std::string& text,
                                        int32_t n) {
    const std::u16string units = jsem::toUtf16(text);
    const std::u16string insert = jsem::toUtf16(word ? *word : std::string("null"));
    std::u16string out;
    // Just a size estimate; the test on n keeps this division from running with 0.
    out.reserve(units.size() + (n > 0 ? units.size() / static_cast<size_t>(n) * insert.size() : 0));
    for (size_t i = 0; i < units.size(); ++i) {
        out += units[i];
        if (jsem::irem(static_cast<int32_t>(i + 1), n) == 0) out += insert;
    }
    return jsem::fromUtf16(out);
}

std::string ZuLib::th(int32_t n) {
    // The remainders keep the sign of n, so negative numbers take "th".
    const int32_t lastTwo = n % 100;
    const char* suffix = "th";
    // 11 to 13 are judged by the last two digits, so 112 gives "112th", while 22 goes on to its
    // last digit and gives "22nd".
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return std::to_string(n) + suffix;
}

double ZuLib::parseDouble(std::string_view text) {
    return jsem::parseDoubleOrThrow(text);
}

double ZuLib::toDouble(std::string_view text) {
    return jsem::parseDoubleOrThrow(text);
}

int32_t ZuLib::parseInt(std::string_view text) {
    return jsem::parseIntOrThrow(text);
}

int32_t ZuLib::toInt(std::string_view text) {
    return jsem::parseIntOrThrow(text);
}

// Expects the count first and then that many values. The vector grows as tokens are read, so a
// large count reserves nothing ahead of them.
std::vector<double> ZuLib::parseDoubles(fund::io::ZuStringTokenizer& tokenizer) {
    const int32_t count = tokenizer.nextInt();
    if (count < 0) throw jsem::NegativeSize(std::to_string(count));
    std::vector<double> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(tokenizer.nextDouble());
    return values;
}

std::vector<int32_t> ZuLib::parseInts(fund::io::ZuStringTokenizer& tokenizer) {
    const int32_t count = tokenizer.nextInt();
    if (count < 0) throw jsem::NegativeSize(std::to_string(count));
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(tokenizer.nextInt());
    return values;
}

std::string ZuLib::toDoubleString(const std::vector<double>* values) {
    if (!values || values->empty()) return "0";
    std::string out = std::to_string(values->size());
    for (double v : *values)
        out += " " + jsem::numberText(v);
    return out;
}

// Uses the count-first layout that parseInts expects: {4, -2} becomes "2 4 -2". Null and empty
// both give "0", the count of an empty list.
std::string ZuLib::toIntString(const std::vector<int32_t>* values) {
    if (!values || values->empty()) return "0";
    std::string out = std::to_string(values->size());
    for (int32_t v : *values)
        out += " " + std::to_string(v);
    return out;
}

} // namespace zupkg::tk::Stdlib
