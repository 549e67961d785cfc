/*
 * Keeps growable lines of bytes, ints, longs or doubles behind one set of typed getters and
 * setters. The abstract base converts values and tracks num, the count of elements in use, while
 * the storage template holds a vector whose length is the capacity. A setter calls prepareToSet,
 * which raises num and swaps in a larger buffer if needed, and then stores through
 * setPrimitiveLong or setPrimitiveDouble. A getter answers 0 from num onwards without touching the
 * storage. Lines also write themselves to serial streams and are rebuilt from them by type name.
 */
#include "zupkg/fund/pline/ZuPrimitiveLine.hpp"

#include <algorithm>
#include <mutex>
#include <type_traits>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"

namespace zupkg::fund::pline {

namespace {
// The name used in failure messages. The last branch takes whatever is left, which among the four
// storages is double.
template <class T> const char* kindName() {
    if constexpr (std::is_same_v<T, int8_t>)
        return "byte";
    else if constexpr (std::is_same_v<T, int32_t>)
        return "int";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "long";
    else
        return "double";
}

const char* kindOf(const PrimitiveBuffer& buffer) {
    return std::visit(
        [](const auto& v) { return kindName<typename std::decay_t<decltype(v)>::value_type>(); }, buffer);
}
} // namespace

// --- typed access ---

void ZuAbstPrimitiveLine::checkElementIndex(int32_t index) const {
    // The bound is the capacity, not num: unused slots pass. Comparing with num is left to the
    // getters and to remove.
    if (index < 0 || index >= capacity())
        throw jsem::IndexError("Index " + std::to_string(index) + " out of bounds for length " +
                               std::to_string(capacity()));
}

// Makes index a valid slot before a setter writes to it. A negative index changes nothing here and
// is refused by checkElementIndex in the store that follows.
void ZuAbstPrimitiveLine::prepareToSet(int32_t index) {
    const int32_t cap = capacity();
    // 64 bits wide, so that adding EXPAND_INC to a capacity near the int limit cannot overflow
    // before it is compared with INT32_MAX.
    int64_t newCapacity = 0;
    if (index >= cap) {
        // Checked before the size moves, so a refused index leaves the line as it was.
        newCapacity = static_cast<int64_t>(jsem::d2i(index * EXPAND_RATIO)) + EXPAND_INC;
        if (newCapacity > INT32_MAX)
            throw jsem::IndexError("Index " + std::to_string(index) + " is beyond what a line can hold");
    }
    // Writing past the end stretches the line: setting index 5 of an empty line makes num 6.
    // Writing below num leaves it alone.
    if (index >= num) num = index + 1;
    if (index >= cap) {
        PrimitiveBuffer fresh = newPrimitiveBuffer(static_cast<int32_t>(newCapacity));
        std::visit(
            [](auto& to, const auto& from) {
                using To = typename std::decay_t<decltype(to)>::value_type;
                using From = typename std::decay_t<decltype(from)>::value_type;
                // std::visit compiles this for each pairing of buffer kinds, so mixed pairs need a
                // branch too. It is reached only if newPrimitiveBuffer returns another kind than
                // getPrimitiveBuffer.
                if constexpr (std::is_same_v<To, From>)
                    std::copy(from.begin(), from.end(), to.begin());
                else
                    throw jsem::TypeMismatch("a new buffer of another kind than the line's");
            },
            fresh, getPrimitiveBuffer());
        // The old elements are already copied, so the line can give up its former buffer. The
        // capacity is now the length of the new one.
        setPrimitiveBuffer(std::move(fresh));
    }
}

bool ZuAbstPrimitiveLine::contains(int32_t value) const {
    // Compares through getInt, so each element is narrowed to 32 bits before the comparison.
    for (int32_t i = 0; i < num; ++i)
        if (getInt(i) == value) return true;
    return false;
}

// Like the other getters, tests only the upper end: an index at or past num reads as 0, while a
// negative one goes on to the storage and fails there. The integer getters take the value as a
// long and narrow it, so on a double line the fraction is lost before the narrowing.
int8_t ZuAbstPrimitiveLine::getByte(int32_t index) const {
    return index < num ? jsem::i2b(jsem::l2i(getPrimitiveLong(index))) : 0;
}
char16_t ZuAbstPrimitiveLine::getChar(int32_t index) const {
    return index < num ? static_cast<char16_t>(jsem::i2c(jsem::l2i(getPrimitiveLong(index)))) : u'\0';
}
double ZuAbstPrimitiveLine::getDouble(int32_t index) const {
    return index < num ? getPrimitiveDouble(index) : 0.0;
}
float ZuAbstPrimitiveLine::getFloat(int32_t index) const {
    return index < num ? static_cast<float>(getPrimitiveDouble(index)) : 0.0f;
}
int32_t ZuAbstPrimitiveLine::getInt(int32_t index) const {
    return index < num ? jsem::l2i(getPrimitiveLong(index)) : 0;
}
int64_t ZuAbstPrimitiveLine::getLong(int32_t index) const {
    return index < num ? getPrimitiveLong(index) : 0;
}
int16_t ZuAbstPrimitiveLine::getShort(int32_t index) const {
    return index < num ? jsem::i2s(jsem::l2i(getPrimitiveLong(index))) : 0;
}

void ZuAbstPrimitiveLine::setByte(int32_t index, int8_t value) {
    prepareToSet(index);
    setPrimitiveLong(index, value);
}
void ZuAbstPrimitiveLine::setChar(int32_t index, char16_t value) {
    prepareToSet(index);
    // Widened without a sign, so the character 0xFFFF is stored in an int line as 65535 and not as
    // -1.
    setPrimitiveLong(index, static_cast<int64_t>(static_cast<uint16_t>(value)));
}
void ZuAbstPrimitiveLine::setDouble(int32_t index, double value) {
    prepareToSet(index);
    setPrimitiveDouble(index, value);
}
void ZuAbstPrimitiveLine::setFloat(int32_t index, float value) {
    prepareToSet(index);
    // Widening a float to double is exact; what is lost depends on the storage's own kind.
    setPrimitiveDouble(index, static_cast<double>(value));
}
void ZuAbstPrimitiveLine::setInt(int32_t index, int32_t value) {
    prepareToSet(index);
    setPrimitiveLong(index, value);
}
void ZuAbstPrimitiveLine::setLong(int32_t index, int64_t value) {
    prepareToSet(index);
    setPrimitiveLong(index, value);
}
void ZuAbstPrimitiveLine::setShort(int32_t index, int16_t value) {
    prepareToSet(index);
    setPrimitiveLong(index, value);
}

// --- the intermediates ---

void ZuAbstLISCBLine::remove(int32_t index) {
    // An empty line, or an index that names no element, has nothing to close.
    if (index < 0 || index >= num) return;
    // shiftDown lowers num without testing the index, so it depends on the test above.
    shiftDown(index);
}

std::string ZuAbstLISCBLine::toString() const {
    std::string out;
    for (int32_t i = 0; i < num; ++i) {
        // A space follows each element, the last included: 1, 2, 3 gives "1 2 3 " and an empty
        // line gives an empty string.
        out += std::to_string(getPrimitiveLong(i));
        out += ' ';
    }
    return out;
}

void ZuAbstDFLine::remove(int32_t index) {
    if (index < 0 || index >= num) return;
    shiftDown(index);
}

std::string ZuAbstDFLine::toString() const {
    std::string out;
    for (int32_t i = 0; i < num; ++i) {
        out += jsem::numberText(getPrimitiveDouble(i));
        out += ' ';
    }
    return out;
}

// --- the storages ---

template <class T, class Base> ZuPrimitiveStorage<T, Base>::ZuPrimitiveStorage(int32_t capacity) {
    // A process that makes lines can read them back from a serial stream.
    registerSerialTypes();
    // Tested before the cast to size_t, which would turn -1 into an enormous length.
    if (capacity < 0) throw jsem::NegativeSize("line capacity " + std::to_string(capacity));
    values.assign(static_cast<size_t>(capacity), T{});
}

template <class T, class Base> int64_t ZuPrimitiveStorage<T, Base>::getPrimitiveLong(int32_t index) const {
    this->checkElementIndex(index);
    if constexpr (std::is_same_v<T, double>)
        return jsem::d2l(values[index]);
    else
        return values[index];
}

template <class T, class Base> double ZuPrimitiveStorage<T, Base>::getPrimitiveDouble(int32_t index) const {
    this->checkElementIndex(index);
    // A double holds integers exactly up to 2^53, so larger values of a long line may be rounded:
    // 9007199254740993 reads as 9007199254740992.
    return static_cast<double>(values[index]);
}

template <class T, class Base>
void ZuPrimitiveStorage<T, Base>::setPrimitiveLong(int32_t index, int64_t value) {
    // The index must already be within the capacity; growing is the work of prepareToSet, not of
    // the stores.
    this->checkElementIndex(index);
    if constexpr (std::is_same_v<T, int8_t>)
        values[index] = jsem::i2b(jsem::l2i(value));
    else if constexpr (std::is_same_v<T, int32_t>)
        values[index] = jsem::l2i(value);
    else
        values[index] = static_cast<T>(value);
}

template <class T, class Base>
void ZuPrimitiveStorage<T, Base>::setPrimitiveDouble(int32_t index, double value) {
    this->checkElementIndex(index);
    // Byte storage goes through a 32-bit integer first, then keeps the low 8 bits.
    if constexpr (std::is_same_v<T, int8_t>)
        values[index] = jsem::i2b(jsem::d2i(value));
    else if constexpr (std::is_same_v<T, int32_t>)
        values[index] = jsem::d2i(value);
    else if constexpr (std::is_same_v<T, int64_t>)
        values[index] = jsem::d2l(value);
    else
        values[index] = value;
}

// The same search as the base class, but straight over the vector, without a virtual call and an
// index check per element. The narrowing follows the steps of getInt so that both give the same
// answer.
template <class T, class Base> bool ZuPrimitiveStorage<T, Base>::contains(int32_t value) const {
    const int32_t n = this->num;
    const int32_t reach = std::min<int32_t>(n, capacity());
    for (int32_t i = 0; i < reach; ++i) {
        int32_t v;
        if constexpr (std::is_same_v<T, double>)
            v = jsem::l2i(jsem::d2l(values[i]));
        else
            v = jsem::l2i(values[i]);
        if (v == value) return true;
    }
    // Reached when num is larger than the capacity and the stored elements held no match. The
    // check then throws for the first slot beyond the storage, where the element-by-element search
    // would fail too.
    if (n > reach) this->checkElementIndex(reach);
    return false;
}

template <class T, class Base>
PrimitiveBuffer ZuPrimitiveStorage<T, Base>::newPrimitiveBuffer(int32_t length) const {
    if (length < 0) throw jsem::NegativeSize("line buffer length " + std::to_string(length));
    return std::vector<T>(static_cast<size_t>(length), T{});
}

template <class T, class Base> void ZuPrimitiveStorage<T, Base>::setPrimitiveBuffer(PrimitiveBuffer buffer) {
    // The kind is tested before values is touched, so a refused buffer leaves the line unchanged.
    auto* v = std::get_if<std::vector<T>>(&buffer);
    if (v == nullptr)
        throw jsem::TypeMismatch(std::string("a ") + kindName<T>() + " line cannot take a " + kindOf(buffer) +
                                 " buffer");
    values = std::move(*v);
}

template <class T, class Base> void ZuPrimitiveStorage<T, Base>::shiftDown(int32_t index) {
    const int32_t last = this->num - 1;
    // Removing index 1 from 1, 2, 3, 4 gives last = 3: slots 2 and 3 move to 1 and 2, and num
    // becomes 3. Removing the last element moves nothing. The capacity stays as it is.
    if (last > index) {
        this->checkElementIndex(last);
        std::copy(values.begin() + index + 1, values.begin() + last + 1, values.begin() + index);
    }
    this->num = last;
}

template <class T, class Base> void ZuPrimitiveStorage<T, Base>::writeSerial(jsem::SerialWriter& out) const {
    auto& data = out.data();
    // The order is num, then the capacity, then the values of all slots, used or not; readSerial
    // must read in the same order. A line with 3 elements and capacity 10 writes 3, 10 and ten
    // values.
    data.writeInt(this->num);
    data.writeInt(static_cast<int32_t>(values.size()));
    if constexpr (std::is_same_v<T, int8_t>)
        data.write(values.data(), values.size());
    else if constexpr (std::is_same_v<T, int32_t>)
        data.writeInts(values.data(), values.size());
    else if constexpr (std::is_same_v<T, int64_t>)
        data.writeLongs(values.data(), values.size());
    else
        data.writeDoubles(values.data(), values.size());
}

template <class T, class Base> void ZuPrimitiveStorage<T, Base>::readSerial(jsem::SerialReader& in) {
    auto& data = in.data();
    const int32_t size = data.readInt();
    if (size < 0) throw jsem::CorruptStream("negative line size " + std::to_string(size));
    const uint32_t cap = in.readCount();
    // Read in pieces, so that a stream claiming more than it holds ends early
    // instead of allocating what it claims.
    std::vector<T> read;
    constexpr uint32_t kPiece = 65536;
    for (uint32_t done = 0; done < cap;) {
        // A count of 150000 is read as 65536, 65536 and 18928 elements.
        const uint32_t n = std::min(kPiece, cap - done);
        read.resize(done + n);
        T* dst = read.data() + done;
        if constexpr (std::is_same_v<T, int8_t>)
            data.readFully(dst, n);
        else if constexpr (std::is_same_v<T, int32_t>)
            data.readInts(dst, n);
        else if constexpr (std::is_same_v<T, int64_t>)
            data.readLongs(dst, n);
        else
            data.readDoubles(dst, n);
        done += n;
    }
    // The line changes only after the whole read has succeeded, so a stream that ends early leaves
    // its former values and num in place.
    values = std::move(read);
    this->num = size;
}

// The member bodies live in this source file, so other files can link only the combinations named
// here. A new element type needs its own line, and its own branches in the type switches above.
template class ZuPrimitiveStorage<int8_t, ZuAbstLISCBLine>;
template class ZuPrimitiveStorage<int32_t, ZuAbstLISCBLine>;
template class ZuPrimitiveStorage<int64_t, ZuAbstLISCBLine>;
template class ZuPrimitiveStorage<double, ZuAbstDFLine>;

namespace {
template <class Line> void registerLine(const char* name) {
    jsem::registerSerialType(name, [](jsem::SerialReader& in) {
        // Starts with capacity 0, because readSerial replaces both the storage and num.
        auto line = std::make_shared<Line>(0);
        line->readSerial(in);
        return jsem::ObjectRef(line);
    });
}
} // namespace

void registerSerialTypes() {
    static std::once_flag once;
    // Each line constructor comes through here, so the work is done once; threads that make their
    // first lines together wait until it is finished. The callbacks are only stored at this point,
    // so no line is constructed inside call_once.
    std::call_once(once, [] {
        registerLine<ZuByteLine>("zupkg.fund.pline.ZuByteLine");
        registerLine<ZuIntLine>("zupkg.fund.pline.ZuIntLine");
        registerLine<ZuLongLine>("zupkg.fund.pline.ZuLongLine");
        registerLine<ZuDoubleLine>("zupkg.fund.pline.ZuDoubleLine");
    });
}

} // namespace zupkg::fund::pline
