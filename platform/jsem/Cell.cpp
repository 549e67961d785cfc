/*
 * Converts between the heap-free CellValue and boxed objects, in both directions. The kind tag
 * picks which field is read and which box is made, and the exact class of a box picks the tag on
 * the way back, so a value keeps its kind through a round trip. Text is copied into a new box but
 * only viewed when unboxed.
 */
#include "jsem/Cell.hpp"

#include <string>
#include <typeinfo>

namespace jsem {

ObjectRef boxCell(const CellValue& v) {
    switch (v.kind) {
    case CellKind::None:
        return nullptr;
    case CellKind::Boolean:
        return box(v.integer != 0);
    case CellKind::Byte:
        return box(static_cast<int8_t>(v.integer));
    case CellKind::Short:
        return box(static_cast<int16_t>(v.integer));
    case CellKind::Integer:
        return box(static_cast<int32_t>(v.integer));
    case CellKind::Long:
        return box(v.integer);
    case CellKind::Float:
        // The float was widened exactly, so narrowing it gives the same value back.
        return box(static_cast<float>(v.real));
    case CellKind::Double:
        return box(v.real);
    case CellKind::Text:
        return box(std::string(v.text));
    }
    // Reached only when kind holds a value outside the enumerators.
    return nullptr;
}

bool unboxCell(const Object& o, CellValue& v) {
    // Exact types only: the boxes are final, and typeid is cheaper than a
    // chain of dynamic casts.
    const std::type_info& t = typeid(o);
    if (t == typeid(Double)) {
        v = CellValue::ofDouble(static_cast<const Double&>(o).value());
    } else if (t == typeid(Integer)) {
        v = CellValue::ofInteger(CellKind::Integer, static_cast<const Integer&>(o).value());
    } else if (t == typeid(Byte)) {
        v = CellValue::ofInteger(CellKind::Byte, static_cast<const Byte&>(o).value());
    } else if (t == typeid(Short)) {
        v = CellValue::ofInteger(CellKind::Short, static_cast<const Short&>(o).value());
    } else if (t == typeid(Long)) {
        v = CellValue::ofInteger(CellKind::Long, static_cast<const Long&>(o).value());
    } else if (t == typeid(Float)) {
        v = CellValue::ofFloat(static_cast<const Float&>(o).value());
    } else if (t == typeid(Boolean)) {
        v = CellValue::ofBoolean(static_cast<const Boolean&>(o).value());
    } else if (t == typeid(String)) {
        v = CellValue::ofText(static_cast<const String&>(o).value());
    } else {
        // v is left as the caller had it.
        return false;
    }
    return true;
}

} // namespace jsem
