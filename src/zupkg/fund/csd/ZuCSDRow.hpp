// The row of a keyed-row document: value 0 is its key ("$" prefix "$"
// suffix), the values from 1 on its data, read and written by index or
// through a push and a pop cursor. A value is none, a boxed truth value,
// number or text, another row (a link), or any other object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/Object.hpp"

namespace zupkg::fund::csd {

class ZuCSDRow : public jsem::Object {
public:
    static constexpr int32_t KEY_INDEX = 0;
    static inline const std::string KEY_DELIMITER = "$";
    static inline const std::string COMMA = ",";
    static inline const std::string DEFAULT_FORMAT_DOUBLE = "%1.5g";

    virtual jsem::ObjectRef get(int32_t i) const = 0;
    virtual std::string keyPrefix() const = 0;
    virtual jsem::ObjectRef pop() = 0;
    virtual void popAll() = 0;
    virtual bool push(jsem::ObjectRef v) = 0;
    virtual void pushAll() = 0;
    virtual jsem::ObjectRef set(int32_t i, jsem::ObjectRef v) = 0;
    virtual int32_t size() const = 0;
    // Appends the row as one line without its line end; doubles are written
    // by format when one is given.
    virtual std::string& toAppendable(std::string& out, const std::optional<std::string>& format) const = 0;

    // A new row of exactly this row's type, made as its no-argument
    // constructor makes it: the factory by which a registered template makes
    // the rows read under its prefix.
    virtual std::shared_ptr<ZuCSDRow> newOfSameType() const = 0;
};

using ZuCSDRowRef = std::shared_ptr<ZuCSDRow>;

// The row a value links to, none when the value is no row.
inline ZuCSDRowRef asRow(const jsem::ObjectRef& value) {
    return std::const_pointer_cast<ZuCSDRow>(std::dynamic_pointer_cast<const ZuCSDRow>(value));
}

} // namespace zupkg::fund::csd
