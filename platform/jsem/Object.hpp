// The root object type and the boxed values that lists, tables and rows hold.
//
// Values are shared as ObjectRef (nullptr is "none"). Boxed numbers are
// immutable; their equality is the platform's: same kind and same value,
// reals compared by bit pattern (NaN equals NaN, 0.0 differs from -0.0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace jsem {

class Object {
public:
    virtual ~Object();
    // Identity unless a subclass says otherwise.
    virtual bool equals(const Object& other) const { return this == &other; }
    virtual int32_t hashCode() const;
    // The class name, "@" and the hash code in hexadecimal, unless overridden.
    virtual std::string toString() const;
    // The full dotted class name, as in "zupkg.fund.io.ZuIOMacro".
    virtual std::string className() const;
    // Order for the elements' own ordering (sorting without a comparator);
    // kinds without one raise TypeMismatch.
    virtual int compareTo(const Object& other) const;
};

using ObjectRef = std::shared_ptr<const Object>;

// The dotted name of a C++ type name ("a::b::C" becomes "a.b.C").
std::string dottedName(const std::type_info& type);

// An object's text, "null" for none.
std::string textOf(const ObjectRef& o);
// Platform equality of two references: both none, or a.equals(b).
bool sameValue(const ObjectRef& a, const ObjectRef& b);

class Boolean final : public Object {
public:
    explicit Boolean(bool v) : v_(v) {}
    bool value() const { return v_; }
    bool equals(const Object& o) const override;
    int32_t hashCode() const override { return v_ ? 1231 : 1237; }
    std::string toString() const override { return v_ ? "true" : "false"; }
    std::string className() const override { return "jsem.Boolean"; }
    int compareTo(const Object& o) const override;

private:
    bool v_;
};

// The integer kinds share one template; T is the stored width.
template <class T> class IntegerBox final : public Object {
public:
    explicit IntegerBox(T v) : v_(v) {}
    T value() const { return v_; }
    bool equals(const Object& o) const override {
        auto p = dynamic_cast<const IntegerBox*>(&o);
        return p != nullptr && p->v_ == v_;
    }
    int32_t hashCode() const override {
        if constexpr (sizeof(T) == 8)
            return static_cast<int32_t>(static_cast<uint64_t>(v_) ^ (static_cast<uint64_t>(v_) >> 32));
        else
            return static_cast<int32_t>(v_);
    }
    std::string toString() const override { return std::to_string(v_); }
    std::string className() const override;
    int compareTo(const Object& o) const override;

private:
    T v_;
};

using Byte = IntegerBox<int8_t>;
using Short = IntegerBox<int16_t>;
using Integer = IntegerBox<int32_t>;
using Long = IntegerBox<int64_t>;

template <class T> class RealBox final : public Object {
public:
    explicit RealBox(T v) : v_(v) {}
    T value() const { return v_; }
    bool equals(const Object& o) const override;
    int32_t hashCode() const override;
    std::string toString() const override;
    std::string className() const override;
    int compareTo(const Object& o) const override;

private:
    T v_;
};

using Float = RealBox<float>;
using Double = RealBox<double>;

// A text, held as UTF-8.
class String final : public Object {
public:
    explicit String(std::string v) : v_(std::move(v)) {}
    const std::string& value() const { return v_; }
    bool equals(const Object& o) const override;
    // The platform's hash over the UTF-16 units of the text.
    int32_t hashCode() const override;
    std::string toString() const override { return v_; }
    std::string className() const override { return "jsem.String"; }
    // Order by UTF-16 code units.
    int compareTo(const Object& o) const override;

private:
    std::string v_;
};

// Boxing; small values come from a shared cache.
ObjectRef box(bool v);
ObjectRef box(int8_t v);
ObjectRef box(int16_t v);
ObjectRef box(int32_t v);
ObjectRef box(int64_t v);
ObjectRef box(float v);
ObjectRef box(double v);
ObjectRef box(std::string v);
inline ObjectRef box(const char* v) {
    return box(std::string(v));
}

// Typed access: a NullReference failure for none, TypeMismatch for another kind.
template <class T> const T& as(const ObjectRef& o);
template <class T> std::shared_ptr<const T> asRef(const ObjectRef& o);

[[noreturn]] void raiseNull(const char* what);
[[noreturn]] void raiseMismatch(const Object& o, const char* wanted);

template <class T> const T& as(const ObjectRef& o) {
    if (!o) raiseNull("value");
    auto p = dynamic_cast<const T*>(o.get());
    if (p == nullptr) raiseMismatch(*o, typeid(T).name());
    return *p;
}

template <class T> std::shared_ptr<const T> asRef(const ObjectRef& o) {
    if (!o) raiseNull("value");
    auto p = std::dynamic_pointer_cast<const T>(o);
    if (!p) raiseMismatch(*o, typeid(T).name());
    return p;
}

} // namespace jsem
