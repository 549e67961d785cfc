#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"

#include <typeinfo>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Format.hpp"
#include "zupkg/fund/csd/CSDRealText.hpp"
#include "zupkg/fund/csd/CSDRowManager.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::csd {

using jsem::ObjectRef;

namespace {

// The value as a number: true with it widened (integers exactly), false for
// an object of another kind.
struct Number {
    bool real = false;
    int64_t integer = 0;
    double value = 0.0;
};

bool numberOf(const jsem::Object& o, Number& n) {
    if (auto p = dynamic_cast<const jsem::Integer*>(&o)) return n = {false, p->value(), 0.0}, true;
    if (auto p = dynamic_cast<const jsem::Double*>(&o)) return n = {true, 0, p->value()}, true;
    if (auto p = dynamic_cast<const jsem::Long*>(&o)) return n = {false, p->value(), 0.0}, true;
    if (auto p = dynamic_cast<const jsem::Short*>(&o)) return n = {false, p->value(), 0.0}, true;
    if (auto p = dynamic_cast<const jsem::Byte*>(&o)) return n = {false, p->value(), 0.0}, true;
    if (auto p = dynamic_cast<const jsem::Float*>(&o))
        return n = {true, 0, static_cast<double>(p->value())}, true;
    return false;
}

Number needNumber(const ObjectRef& v) {
    if (!v) jsem::raiseNull("number value");
    Number n;
    if (!numberOf(*v, n)) jsem::raiseMismatch(*v, "number");
    return n;
}

int32_t toInt(const ObjectRef& v) {
    const Number n = needNumber(v);
    return n.real ? jsem::d2i(n.value) : jsem::l2i(n.integer);
}

double toDouble(const ObjectRef& v) {
    const Number n = needNumber(v);
    return n.real ? n.value : static_cast<double>(n.integer);
}

bool toBoolean(const ObjectRef& v) {
    return jsem::as<jsem::Boolean>(v).value();
}

std::optional<std::string> toText(const ObjectRef& v) {
    if (!v) return std::nullopt;
    return jsem::as<jsem::String>(v).value();
}

// Whether a value is surely no row: a text or a real, by its exact type.
bool isPlainValue(const jsem::Object& v) {
    const std::type_info* type = &typeid(v);
    return type == &typeid(jsem::String) || type == &typeid(jsem::Double) || type == &typeid(jsem::Integer) ||
           type == &typeid(jsem::Byte) || type == &typeid(jsem::Short);
}

// A linked row's key, which must be a text.
void appendKey(std::string& out, const ZuSimpleCSDRow& row) {
    const jsem::Object* key = row.peekKey();
    if (key == nullptr) jsem::raiseNull("row key");
    if (&typeid(*key) == &typeid(jsem::String)) {
        out += static_cast<const jsem::String*>(key)->value();
        return;
    }
    auto text = dynamic_cast<const jsem::String*>(key);
    if (text == nullptr) jsem::raiseMismatch(*key, "key text");
    out += text->value();
}

} // namespace

void appendCSDValue(std::string& out, const jsem::Object* value, const std::optional<std::string>& format) {
    if (value == nullptr) {
        out += io::ZuIOMacro::EMPTY_CHAR;
        return;
    }
    // The common kinds by the address of their exact type first (comparing
    // type names costs a string comparison each time); the casts below
    // answer every other case, and this one when the addresses differ.
    const std::type_info* type = &typeid(*value);
    if (type == &typeid(jsem::String)) {
        out += static_cast<const jsem::String*>(value)->value();
        return;
    }
    if (type == &typeid(jsem::Double)) {
        if (format) {
            appendRealText(out, static_cast<const jsem::Double*>(value)->value(), *format);
            return;
        }
        out += value->toString();
        return;
    }
    if (type == &typeid(ZuSimpleCSDRow)) {
        appendKey(out, *static_cast<const ZuSimpleCSDRow*>(value));
        return;
    }
    if (type == &typeid(jsem::Integer) || type == &typeid(jsem::Byte) || type == &typeid(jsem::Short) ||
        type == &typeid(jsem::Long)) {
        out += value->toString();
        return;
    }
    if (auto text = dynamic_cast<const jsem::String*>(value)) {
        out += text->value();
        return;
    }
    if (auto d = dynamic_cast<const jsem::Double*>(value)) {
        if (format) {
            appendRealText(out, d->value(), *format);
            return;
        }
        out += value->toString();
        return;
    }
    if (auto simple = dynamic_cast<const ZuSimpleCSDRow*>(value)) {
        appendKey(out, *simple);
        return;
    }
    if (auto row = dynamic_cast<const ZuCSDRow*>(value)) {
        ObjectRef key = row->get(ZuCSDRow::KEY_INDEX);
        out += jsem::as<jsem::String>(key).value();
        return;
    }
    out += value->toString();
}

void appendCSDValue(std::string& out, const ObjectRef& value, const std::optional<std::string>& format) {
    appendCSDValue(out, value.get(), format);
}

ZuSimpleCSDRow::ZuSimpleCSDRow() : ZuSimpleCSDRow(std::string(".")) {}

ZuSimpleCSDRow::ZuSimpleCSDRow(const std::string& prefix)
    : rdata(std::make_shared<oline3::ZuSimpleObjLine>(1)) {
    initKey(prefix);
}

ZuSimpleCSDRow::ZuSimpleCSDRow(Adopting, std::shared_ptr<oline3::ZuSimpleObjLine> values)
    : rdata(std::move(values)) {
    keyChanged();
    CSDRowManager::takeSerialNumber();
}

ZuSimpleCSDRow::~ZuSimpleCSDRow() {
    // Rows that link rows form chains as long as a file's rows, and freeing
    // one inside another would use the call stack as deep as the chain. The
    // values that only a row being freed holds go to the outermost row being
    // freed on this thread, which lets go of them one at a time.
    thread_local std::vector<ObjectRef>* pending = nullptr;
    if (!rdata || rdata.use_count() != 1) return; // a list handed out keeps its values
    std::vector<ObjectRef> own;
    std::vector<ObjectRef>& into = pending != nullptr ? *pending : own;
    for (int32_t i = 0; i < rdata->size(); ++i)
        if (const jsem::Object* v = rdata->peek(i);
            v != nullptr && !isPlainValue(*v) && dynamic_cast<const ZuCSDRow*>(v) != nullptr) {
            ObjectRef taken = rdata->set(i, nullptr);
            if (taken.use_count() == 1) into.push_back(std::move(taken));
        }
    if (pending != nullptr) return;
    pending = &own;
    while (!own.empty()) {
        ObjectRef last = std::move(own.back());
        own.pop_back();
        last.reset(); // may add the rows only it held
    }
    pending = nullptr;
}

void ZuSimpleCSDRow::initKey(const std::string& prefix) {
    set(KEY_INDEX, jsem::box(KEY_DELIMITER + prefix + KEY_DELIMITER + CSDRowManager::nextKeySuffix()));
}

std::shared_ptr<ZuCSDRow> ZuSimpleCSDRow::newOfSameType() const {
    return std::make_shared<ZuSimpleCSDRow>();
}

bool ZuSimpleCSDRow::add(ObjectRef v) {
    rdata->add(std::move(v));
    keyChanged();
    return true;
}

void ZuSimpleCSDRow::clear() {
    rdata->clear();
    keyChanged();
    indexPush = 0;
    indexPop = 0;
}

ObjectRef ZuSimpleCSDRow::get(int32_t i) const {
    return rdata->get(i);
}

bool ZuSimpleCSDRow::getBoolean(int32_t i) const {
    return toBoolean(get(i));
}
double ZuSimpleCSDRow::getDouble(int32_t i) const {
    return toDouble(get(i));
}
int32_t ZuSimpleCSDRow::getInt(int32_t i) const {
    return toInt(get(i));
}
std::optional<std::string> ZuSimpleCSDRow::getString(int32_t i) const {
    return toText(get(i));
}

ObjectRef ZuSimpleCSDRow::pop() {
    // Past the end this stores none there, so the values grow to the cursor.
    ObjectRef v = rdata->set(indexPop, nullptr);
    keyChanged();
    ++indexPop;
    return v;
}

bool ZuSimpleCSDRow::popBoolean() {
    return toBoolean(pop());
}
double ZuSimpleCSDRow::popDouble() {
    return toDouble(pop());
}
int32_t ZuSimpleCSDRow::popInt() {
    return toInt(pop());
}
std::optional<std::string> ZuSimpleCSDRow::popString() {
    return toText(pop());
}

ObjectRef ZuSimpleCSDRow::popFor(const ObjectRef& expected) {
    ObjectRef v = pop();
    if (v && expected && v->equals(*expected)) return v;
    throw debug::ZuExceptionWrapper(ZuCSDException(jsem::textOf(v) + "!=" + jsem::textOf(expected)));
}

bool ZuSimpleCSDRow::push(ObjectRef v) {
    rdata->set(indexPush, std::move(v));
    keyChanged();
    ++indexPush;
    return true;
}

ObjectRef ZuSimpleCSDRow::set(int32_t i, ObjectRef v) {
    ObjectRef previous = rdata->set(i, std::move(v));
    keyChanged();
    return previous;
}

std::shared_ptr<oline3::ZuSimpleObjLine> ZuSimpleCSDRow::set(const oline3::ZuObjLine& l) {
    auto previous = std::move(rdata);
    rdata = std::make_shared<oline3::ZuSimpleObjLine>(l.size() > 0 ? l.size() : 1);
    for (int32_t i = 0; i < l.size(); ++i)
        rdata->add(l.get(i));
    keyChanged();
    return previous;
}

std::string& ZuSimpleCSDRow::toAppendable(std::string& out, const std::optional<std::string>& format) const {
    appendKey(out, *this);
    const int32_t n = rdata->size();
    for (int32_t i = 1; i < n; ++i) {
        out += COMMA;
        appendCSDValue(out, rdata->peek(i), format);
    }
    return out;
}

std::string ZuSimpleCSDRow::toString() const {
    std::string out;
    return toAppendable(out, DEFAULT_FORMAT_DOUBLE);
}

} // namespace zupkg::fund::csd
