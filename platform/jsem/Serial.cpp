/*
 * Turns a graph of values into tagged bytes and back, with both sides numbering values in the same
 * order so that a repeat travels as a handle. The writer looks each address up in its map and
 * emits either a back reference or a tag with its payload; an object type writes its own fields
 * through the same writer. The reader mirrors this recursion, finding the function for an object
 * type by name in a registry shared by the process and guarded by a mutex. An object type must be
 * registered before a stream naming it is read.
 */
#include "jsem/Serial.hpp"

#include <bit>
#include <mutex>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"

namespace jsem {

namespace {
constexpr uint8_t kVersion = 1;
// These numbers are the format itself: renumbering one makes streams already written unreadable or
// misread.
enum Tag : uint8_t {
    kNone = 0,
    kBoolean = 1,
    kByte = 2,
    kShort = 3,
    kInt = 4,
    kLong = 5,
    kFloat = 6,
    kDouble = 7,
    kText = 8,
    kEarlier = 9,
    kObject = 10,
};

std::mutex registryMutex;
// A function-local static is built on first use, so a registration made while other files' globals
// are being initialised finds a live map.
std::unordered_map<std::string, SerialReadFn>& registry() {
    static std::unordered_map<std::string, SerialReadFn> r;
    return r;
}
} // namespace

void registerSerialType(const std::string& name, SerialReadFn reader) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry()[name] = std::move(reader);
}

SerialWriter::SerialWriter(DataOutputStream& out) : out_(out) {}

void SerialWriter::begin() {
    out_.writeByte(kVersion);
}

void SerialWriter::writeValue(const ObjectRef& value) {
    if (!value) {
        out_.writeByte(kNone);
        return;
    }
    const Object* key = value.get();
    if (auto it = written_.find(key); it != written_.end()) {
        if (it->second.open)
            throw InvalidArgument("cannot serialise an object that contains itself: " + value->className());
        out_.writeByte(kEarlier);
        out_.writeInt(static_cast<int32_t>(it->second.handle));
        return;
    }
    // Taken even for a value that is not remembered below, since the reader gives a slot to every
    // value other than none; skipping one here would shift all later handles.
    const uint32_t handle = nextHandle_++;
    if (auto o = dynamic_cast<const Serializable*>(key)) {
        out_.writeByte(kObject);
        out_.writeUTF(o->serialName());
        auto& entry = written_[key];
        // Entered as open before the fields are written, so a field leading back to this object is
        // caught above instead of recursing without end.
        entry = Written{handle, true, value};
        o->writeSerial(*this);
        written_[key].open = false;
        return;
    }
    if (auto b = dynamic_cast<const Boolean*>(key)) {
        out_.writeByte(kBoolean);
        out_.writeByte(b->value() ? 1 : 0);
    } else if (auto i8 = dynamic_cast<const Byte*>(key)) {
        out_.writeByte(kByte);
        out_.writeByte(i8->value());
    } else if (auto i16 = dynamic_cast<const Short*>(key)) {
        out_.writeByte(kShort);
        out_.writeShort(i16->value());
    } else if (auto i32 = dynamic_cast<const Integer*>(key)) {
        out_.writeByte(kInt);
        out_.writeInt(i32->value());
    } else if (auto i64 = dynamic_cast<const Long*>(key)) {
        out_.writeByte(kLong);
        out_.writeLong(i64->value());
    } else if (auto f = dynamic_cast<const Float*>(key)) {
        out_.writeByte(kFloat);
        // The bit pattern is written, not a converted number, so negative zero and NaN payloads
        // are kept.
        out_.writeInt(static_cast<int32_t>(std::bit_cast<uint32_t>(f->value())));
    } else if (auto d = dynamic_cast<const Double*>(key)) {
        out_.writeByte(kDouble);
        out_.writeLong(static_cast<int64_t>(std::bit_cast<uint64_t>(d->value())));
    } else if (auto s = dynamic_cast<const String*>(key)) {
        out_.writeByte(kText);
        out_.writeInt(static_cast<int32_t>(s->value().size()));
        out_.write(s->value().data(), s->value().size());
    } else {
        throw InvalidArgument("not serialisable: " + value->className());
    }
    // A value only the caller holds (a cell boxed for this write) can never be
    // met again; one held elsewhere is remembered, and kept alive, so that a
    // later value at the same address is never taken for it.
    if (value.use_count() > 1) written_[key] = Written{handle, false, value};
}

SerialReader::SerialReader(DataInputStream& in) : in_(in) {}

void SerialReader::begin() {
    int v = in_.readUnsignedByte();
    if (v != kVersion) throw CorruptStream("unsupported serial format version " + std::to_string(v));
}

uint32_t SerialReader::readCount(uint32_t limit) {
    auto n = static_cast<uint32_t>(in_.readInt());
    // A negative int turns into a large unsigned number, -1 into 4294967295, so this one test also
    // refuses negative counts under the default limit.
    if (n > limit) throw CorruptStream("count out of range: " + std::to_string(n));
    return n;
}

ObjectRef SerialReader::readValue() {
    int tag = in_.readUnsignedByte();
    if (tag == kNone) return nullptr;
    if (tag == kEarlier) {
        uint32_t h = static_cast<uint32_t>(in_.readInt());
        // An unfilled slot belongs to a value still being read, such as an object whose own field
        // refers to it; there is nothing to hand out yet.
        if (h >= handles_.size() || !filled_[h])
            throw CorruptStream("invalid back reference " + std::to_string(h));
        return handles_[h];
    }
    // The slot is reserved before the payload to match the writer's numbering: an object holding
    // one int gets handle 0 and the int 1, although the int is finished first.
    size_t handle = handles_.size();
    handles_.emplace_back();
    filled_.push_back(false);
    ObjectRef value;
    switch (tag) {
    case kBoolean: {
        int b = in_.readUnsignedByte();
        if (b > 1) throw CorruptStream("invalid truth value " + std::to_string(b));
        value = box(b == 1);
        break;
    }
    case kByte:
        value = box(in_.readByte());
        break;
    case kShort:
        value = box(in_.readShort());
        break;
    case kInt:
        value = box(in_.readInt());
        break;
    case kLong:
        value = box(in_.readLong());
        break;
    case kFloat:
        value = box(std::bit_cast<float>(static_cast<uint32_t>(in_.readInt())));
        break;
    case kDouble:
        value = box(std::bit_cast<double>(static_cast<uint64_t>(in_.readLong())));
        break;
    case kText: {
        uint32_t n = readCount();
        std::string bytes;
        // Grow with the data, so a false count cannot make us allocate it.
        constexpr uint32_t kChunk = 1 << 20;
        // A count of 2621440 is read as two pieces of 1048576 and one of 524288; a stream that
        // ends early fails after at most one piece too many has been allocated.
        for (uint32_t done = 0; done < n;) {
            uint32_t piece = std::min(kChunk, n - done);
            size_t at = bytes.size();
            bytes.resize(at + piece);
            in_.readFully(bytes.data() + at, piece);
            done += piece;
        }
        if (!isValidUtf8(bytes)) throw CorruptStream("text is not valid UTF-8");
        value = box(std::move(bytes));
        break;
    }
    case kObject: {
        std::string name = in_.readUTF();
        SerialReadFn reader;
        {
            // The function is copied out and the lock released before the call, because a nested
            // object brings readValue back here and this mutex cannot be locked twice by one
            // thread.
            std::lock_guard<std::mutex> lock(registryMutex);
            auto it = registry().find(name);
            if (it == registry().end()) throw ClassNotFound(name);
            reader = it->second;
        }
        value = reader(*this);
        if (!value) throw CorruptStream("the reader of " + name + " gave nothing");
        break;
    }
    default:
        throw CorruptStream("invalid type code " + std::to_string(tag));
    }
    // Stored by index, since nested reads may have grown the vector and moved its elements.
    handles_[handle] = value;
    filled_[handle] = true;
    return value;
}

} // namespace jsem
