// A typed cell value without a heap object: what the cell decoding gives and
// what table rows keep. It is boxed into an Object only when a caller asks
// for one, and the box has the kind, value, equality, hash and text that a
// box made directly would have.
#pragma once

#include <cstdint>
#include <string_view>

#include "jsem/Casts.hpp"
#include "jsem/Object.hpp"

namespace jsem {

enum class CellKind : uint8_t { None, Boolean, Byte, Short, Integer, Long, Float, Double, Text };

struct CellValue {
    CellKind kind = CellKind::None;
    // The truth value (0 or 1) and the four integer kinds.
    int64_t integer = 0;
    // The two real kinds; a float is held widened, which is exact.
    double real = 0.0;
    // A text; it points into storage owned by whoever made the value.
    std::string_view text;

    static CellValue none() { return {}; }
    static CellValue ofBoolean(bool b) { return {CellKind::Boolean, b ? 1 : 0, 0.0, {}}; }
    static CellValue ofInteger(CellKind kind, int64_t v) { return {kind, v, 0.0, {}}; }
    static CellValue ofFloat(float f) { return {CellKind::Float, 0, static_cast<double>(f), {}}; }
    static CellValue ofDouble(double d) { return {CellKind::Double, 0, d, {}}; }
    static CellValue ofText(std::string_view t) { return {CellKind::Text, 0, 0.0, t}; }

    bool isNumber() const { return kind >= CellKind::Byte && kind <= CellKind::Double; }
    // A number as a real: a real as it is, an integer converted; false for
    // any other kind.
    bool asReal(double& out) const {
        if (kind == CellKind::Double || kind == CellKind::Float) {
            out = real;
            return true;
        }
        if (!isNumber()) return false;
        out = static_cast<double>(integer);
        return true;
    }
    // A number as a 32-bit integer, as the tables read one: a real truncated
    // toward zero (saturating), a 64-bit integer's low 32 bits; false for any
    // other kind.
    bool asInt32(int32_t& out) const {
        switch (kind) {
        case CellKind::Byte:
        case CellKind::Short:
        case CellKind::Integer:
            out = static_cast<int32_t>(integer);
            return true;
        case CellKind::Long:
            out = l2i(integer);
            return true;
        case CellKind::Double:
            out = d2i(real);
            return true;
        case CellKind::Float:
            out = f2i(static_cast<float>(real));
            return true;
        default:
            return false;
        }
    }
};

// The boxed form: none for CellKind::None.
ObjectRef boxCell(const CellValue& value);

// The compact form of a boxed truth value, number or text; false for none and
// for any other object. A text points into the object, which must outlive it.
bool unboxCell(const Object& object, CellValue& value);

} // namespace jsem
