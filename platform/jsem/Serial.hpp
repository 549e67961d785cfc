// Object serialisation: one small, versioned, big-endian format of our own.
//
// The caller writes the stream header (0xACED, 5) first; the serial writer
// then writes:
//
//     version   u8 (1)
//     value     tag u8, then its payload:
//       0  none
//       1  truth value    u8 (0 or 1)
//       2  byte           i8
//       3  short          i16
//       4  int            i32
//       5  long           i64
//       6  float          IEEE bits, u32
//       7  double         IEEE bits, u64
//       8  text           u32 byte count, UTF-8 bytes
//       9  earlier value  u32 handle
//       10 object         type name (u16 count + modified UTF-8), then the
//                         type's own fields, written by the type
//
// Every value other than none gets the next handle (0, 1, ...) in the order
// it is first written, before its payload; a value written again is written
// as tag 9 with that handle, so shared values stay shared when read back. A
// plain value whose one reference is the one handed to the writer (a cell
// boxed for the write) is not remembered: it is freed after its write, and a
// later value made at its address must not be taken for it.
//
// Reading builds only the fixed kinds above and the object types registered
// with registerSerialType; any other type name raises ClassNotFound. Counts
// are checked as they are read, and storage grows only as data actually
// arrives, so a truncated or hostile stream fails with EndOfFile or
// CorruptStream instead of allocating what it claims.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Object.hpp"

namespace jsem {

class SerialWriter;
class SerialReader;

// An object type that can be written by the serial writer.
class Serializable {
public:
    virtual ~Serializable() = default;
    // The registered name its reader is found by.
    virtual const char* serialName() const = 0;
    virtual void writeSerial(SerialWriter& out) const = 0;
};

using SerialReadFn = std::function<ObjectRef(SerialReader& in)>;
// Registers (or replaces) the reader of an object type.
void registerSerialType(const std::string& name, SerialReadFn reader);

class SerialWriter {
public:
    explicit SerialWriter(DataOutputStream& out);
    // Writes the version byte; once, before the first value.
    void begin();
    void writeValue(const ObjectRef& value);
    DataOutputStream& data() { return out_; }

private:
    DataOutputStream& out_;
    struct Written {
        uint32_t handle = 0;
        // Being written: met again, it would contain itself.
        bool open = false;
        ObjectRef keep;
    };
    std::unordered_map<const Object*, Written> written_;
    uint32_t nextHandle_ = 0;
};

class SerialReader {
public:
    explicit SerialReader(DataInputStream& in);
    // Reads and checks the version byte.
    void begin();
    ObjectRef readValue();
    DataInputStream& data() { return in_; }
    // A count written as u32 (or i32); above limit raises CorruptStream.
    uint32_t readCount(uint32_t limit = 0x7fffffff);

private:
    DataInputStream& in_;
    std::vector<ObjectRef> handles_;
    std::vector<bool> filled_;
};

} // namespace jsem
