/*
 * Supplies the shared behaviour behind boxed values: naming, text, equality, hashing, ordering and
 * creation. Values enter through the box overloads, which return either a shared cached object or
 * a new one, so equal values need not be the same object and are compared with sameValue. Equality
 * answers false for another kind, whereas number and text ordering raises a mismatch through
 * sameKind. Reals pass through canonicalBits for both equality and hashing, which keeps the two in
 * agreement.
 */
#include "jsem/Object.hpp"

#include <cxxabi.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Utf16.hpp"

namespace jsem {

Object::~Object() = default;

int32_t Object::hashCode() const {
    auto p = reinterpret_cast<uintptr_t>(this);
    // Folds the upper half of the address into the lower. Different objects may therefore share a
    // hash.
    return static_cast<int32_t>(static_cast<uint32_t>(p ^ (p >> 32)));
}

std::string Object::toString() const {
    char buf[16];
    // The unsigned cast prints a negative hash as plain hex digits, -1 as ffffffff. At most eight
    // digits and the terminator are needed, so the buffer is ample.
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(hashCode()));
    return className() + "@" + buf;
}

std::string Object::className() const {
    // typeid on a polymorphic object gives its dynamic type, so subclasses get their own name
    // without overriding this.
    return dottedName(typeid(*this));
}

int Object::compareTo(const Object& other) const {
    (void)other;
    throw TypeMismatch(className() + " has no natural ordering");
}

std::string dottedName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    // The demangler allocates with malloc, so the result needs free, which also accepts the null
    // of a failed call.
    std::free(demangled);
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // The extra increment skips the second colon of a pair; a lone colon is copied unchanged.
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out.push_back('.');
            ++i;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

std::string textOf(const ObjectRef& o) {
    return o ? o->toString() : "null";
}

bool sameValue(const ObjectRef& a, const ObjectRef& b) {
    // Settles every case with a null, so the next line can dereference a.
    if (!a || !b) return !a && !b;
    return a == b || a->equals(*b);
}

void raiseNull(const char* what) {
    throw NullReference(std::string(what) + " is null");
}

void raiseMismatch(const Object& o, const char* wanted) {
    int status = 0;
    // Callers pass a raw typeid name; text that does not demangle is shown as it stands.
    char* demangled = abi::__cxa_demangle(wanted, nullptr, nullptr, &status);
    std::string w = status == 0 && demangled != nullptr ? demangled : wanted;
    std::free(demangled);
    throw TypeMismatch(o.className() + " cannot be used as " + w);
}

bool Boolean::equals(const Object& o) const {
    auto p = dynamic_cast<const Boolean*>(&o);
    return p != nullptr && p->v_ == v_;
}

int Boolean::compareTo(const Object& o) const {
    const auto& b = dynamic_cast<const Boolean&>(o);
    // False sorts before true.
    return v_ == b.v_ ? 0 : (v_ ? 1 : -1);
}

namespace {
template <class T> const char* integerName() {
    if constexpr (sizeof(T) == 1) return "jsem.Byte";
    if constexpr (sizeof(T) == 2) return "jsem.Short";
    if constexpr (sizeof(T) == 4) return "jsem.Integer";
    return "jsem.Long";
}

template <class T> const T& sameKind(const Object& self, const Object& o) {
    // Kinds must match exactly: comparing an Integer 5 with a Long 5 raises a mismatch and never
    // compares the numbers.
    auto p = dynamic_cast<const T*>(&o);
    if (p == nullptr) raiseMismatch(o, typeid(T).name());
    (void)self;
    return *p;
}

// The bit pattern equality and hashing use: every NaN is the canonical one.
inline uint32_t canonicalBits(float v) {
    return std::isnan(v) ? 0x7fc00000u : std::bit_cast<uint32_t>(v);
}
inline uint64_t canonicalBits(double v) {
    return std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(v);
}

// The platform's total order of reals: -0.0 below 0.0, NaN above everything.
template <class T> int compareReals(T a, T b) {
    // Only equal values, zeros of either sign and NaN get past these two tests.
    if (a < b) return -1;
    if (a > b) return 1;
    auto ba = static_cast<int64_t>(canonicalBits(a));
    auto bb = static_cast<int64_t>(canonicalBits(b));
    // Float bits were widened without sign: -0.0f is 0x80000000, which would read as 2147483648
    // and sort above 0.0f. Narrowing to 32 bits makes it negative again.
    if constexpr (sizeof(T) == 4) {
        ba = static_cast<int32_t>(static_cast<uint32_t>(ba));
        bb = static_cast<int32_t>(static_cast<uint32_t>(bb));
    }
    return ba == bb ? 0 : (ba < bb ? -1 : 1);
}
} // namespace

template <class T> std::string IntegerBox<T>::className() const {
    return integerName<T>();
}

template <class T> int IntegerBox<T>::compareTo(const Object& o) const {
    const auto& b = sameKind<IntegerBox<T>>(*this, o);
    return v_ == b.v_ ? 0 : (v_ < b.v_ ? -1 : 1);
}

// The members defined in this file exist only for the widths instantiated here; another width
// needs its own line.
template class IntegerBox<int8_t>;
template class IntegerBox<int16_t>;
template class IntegerBox<int32_t>;
template class IntegerBox<int64_t>;

template <class T> bool RealBox<T>::equals(const Object& o) const {
    auto p = dynamic_cast<const RealBox*>(&o);
    return p != nullptr && canonicalBits(p->v_) == canonicalBits(v_);
}

template <class T> int32_t RealBox<T>::hashCode() const {
    auto bits = canonicalBits(v_);
    if constexpr (sizeof(T) == 4)
        return static_cast<int32_t>(bits);
    else
        return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
}

template <class T> std::string RealBox<T>::toString() const {
    return numberText(v_);
}

template <class T> std::string RealBox<T>::className() const {
    return sizeof(T) == 4 ? "jsem.Float" : "jsem.Double";
}

template <class T> int RealBox<T>::compareTo(const Object& o) const {
    return compareReals(v_, sameKind<RealBox<T>>(*this, o).v_);
}

template class RealBox<float>;
template class RealBox<double>;

bool String::equals(const Object& o) const {
    auto p = dynamic_cast<const String*>(&o);
    return p != nullptr && p->v_ == v_;
}

int32_t String::hashCode() const {
    // Unsigned, because the sum is meant to wrap and signed overflow is undefined. "ab" gives 31 *
    // 97 + 98 = 3105, and an empty text gives 0.
    uint32_t h = 0;
    for (char16_t u : toUtf16(v_))
        h = 31 * h + u;
    return static_cast<int32_t>(h);
}

int String::compareTo(const Object& o) const {
    return compareUtf16(v_, sameKind<String>(*this, o).v_);
}

namespace {
// Slot i holds i - 128, so the slots run from -128 to 127. Sharing them is possible because boxes
// are immutable.
template <class T> struct SmallCache {
    std::array<ObjectRef, 256> slots;
    SmallCache() {
        for (int i = 0; i < 256; ++i)
            slots[i] = std::make_shared<const IntegerBox<T>>(static_cast<T>(i - 128));
    }
};
} // namespace

ObjectRef box(bool v) {
    static const ObjectRef t = std::make_shared<const Boolean>(true);
    static const ObjectRef f = std::make_shared<const Boolean>(false);
    return v ? t : f;
}

ObjectRef box(int8_t v) {
    static const SmallCache<int8_t> cache;
    // Every int8_t value has a slot, from -128 at 0 to 127 at 255, so no range test is needed.
    return cache.slots[v + 128];
}

ObjectRef box(int16_t v) {
    static const SmallCache<int16_t> cache;
    // 100 is served from slot 228, while 128 gets a new object on each call.
    if (v >= -128 && v <= 127) return cache.slots[v + 128];
    return std::make_shared<const Short>(v);
}

ObjectRef box(int32_t v) {
    static const SmallCache<int32_t> cache;
    if (v >= -128 && v <= 127) return cache.slots[v + 128];
    return std::make_shared<const Integer>(v);
}

ObjectRef box(int64_t v) {
    static const SmallCache<int64_t> cache;
    if (v >= -128 && v <= 127) return cache.slots[v + 128];
    return std::make_shared<const Long>(v);
}

ObjectRef box(float v) {
    return std::make_shared<const Float>(v);
}
ObjectRef box(double v) {
    return std::make_shared<const Double>(v);
}
ObjectRef box(std::string v) {
    return std::make_shared<const String>(std::move(v));
}

} // namespace jsem
