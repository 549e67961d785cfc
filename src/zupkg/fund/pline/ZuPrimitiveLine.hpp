// Growable arrays of numbers that read and write through every numeric type.
//
// A line answers 0 when read at or past its size and grows on a write at any
// index. ZuAbstPrimitiveLine holds the size and the typed access on a few
// storage primitives; ZuAbstLISCBLine (integral storage) and ZuAbstDFLine
// (floating storage) add remove and the text form; ZuByteLine, ZuIntLine,
// ZuLongLine and ZuDoubleLine are the storages.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Serial.hpp"

namespace zupkg::fund::pline {

// An owned element array of one of the storage kinds.
using PrimitiveBuffer =
    std::variant<std::vector<int8_t>, std::vector<int32_t>, std::vector<int64_t>, std::vector<double>>;
// A line's own element array, seen without copying.
using PrimitiveBufferView = std::variant<std::span<const int8_t>, std::span<const int32_t>,
                                         std::span<const int64_t>, std::span<const double>>;

class ZuPrimitiveLine : public jsem::Object, public jsem::Serializable {
public:
    virtual std::shared_ptr<ZuPrimitiveLine> clone() const = 0;

    virtual void addByte(int8_t value) = 0;
    virtual void addChar(char16_t value) = 0;
    virtual void addDouble(double value) = 0;
    virtual void addFloat(float value) = 0;
    virtual void addInt(int32_t value) = 0;
    virtual void addLong(int64_t value) = 0;
    virtual void addShort(int16_t value) = 0;
    virtual bool contains(int32_t value) const = 0;
    virtual int8_t getByte(int32_t index) const = 0;
    virtual char16_t getChar(int32_t index) const = 0;
    virtual double getDouble(int32_t index) const = 0;
    virtual float getFloat(int32_t index) const = 0;
    virtual int32_t getInt(int32_t index) const = 0;
    virtual int64_t getLong(int32_t index) const = 0;
    virtual double getPrimitiveDouble(int32_t index) const = 0;
    virtual int64_t getPrimitiveLong(int32_t index) const = 0;
    virtual int16_t getShort(int32_t index) const = 0;
    virtual void setByte(int32_t index, int8_t value) = 0;
    virtual void setChar(int32_t index, char16_t value) = 0;
    virtual void setDouble(int32_t index, double value) = 0;
    virtual void setFloat(int32_t index, float value) = 0;
    virtual void setInt(int32_t index, int32_t value) = 0;
    virtual void setLong(int32_t index, int64_t value) = 0;
    virtual void setPrimitiveDouble(int32_t index, double value) = 0;
    virtual void setPrimitiveLong(int32_t index, int64_t value) = 0;
    virtual void setShort(int32_t index, int16_t value) = 0;
    virtual int32_t size() const = 0;
    // Closes the gap at index; an index outside 0 .. size - 1 changes nothing.
    virtual void remove(int32_t index) = 0;
};

class ZuAbstPrimitiveLine : public ZuPrimitiveLine {
public:
    static constexpr int32_t EXPAND_INC = 10;
    static constexpr double EXPAND_RATIO = 1.2;

    void addByte(int8_t value) override { setByte(num, value); }
    void addChar(char16_t value) override { setChar(num, value); }
    void addDouble(double value) override { setDouble(num, value); }
    void addFloat(float value) override { setFloat(num, value); }
    void addInt(int32_t value) override { setInt(num, value); }
    void addLong(int64_t value) override { setLong(num, value); }
    void addShort(int16_t value) override { setShort(num, value); }
    bool contains(int32_t value) const override;
    int8_t getByte(int32_t index) const override;
    char16_t getChar(int32_t index) const override;
    double getDouble(int32_t index) const override;
    float getFloat(int32_t index) const override;
    int32_t getInt(int32_t index) const override;
    int64_t getLong(int32_t index) const override;
    int16_t getShort(int32_t index) const override;
    void setByte(int32_t index, int8_t value) override;
    void setChar(int32_t index, char16_t value) override;
    void setDouble(int32_t index, double value) override;
    void setFloat(int32_t index, float value) override;
    void setInt(int32_t index, int32_t value) override;
    void setLong(int32_t index, int64_t value) override;
    void setShort(int32_t index, int16_t value) override;
    int32_t size() const override { return num; }

protected:
    virtual int32_t capacity() const = 0;
    virtual PrimitiveBufferView getPrimitiveBuffer() const = 0;
    virtual PrimitiveBuffer newPrimitiveBuffer(int32_t length) const = 0;
    virtual void setPrimitiveBuffer(PrimitiveBuffer buffer) = 0;
    // Sets the size only: the array is neither grown nor cleared.
    void setSize(int32_t size) { num = size; }

    // The first step of every typed set: raises the size, then the capacity.
    void prepareToSet(int32_t index);
    // Index failure unless index lies within 0 .. capacity - 1.
    void checkElementIndex(int32_t index) const;
    // Moves elements index + 1 .. num - 1 one place down and shrinks the size.
    virtual void shiftDown(int32_t index) = 0;

    int32_t num = 0;
};

class ZuAbstLISCBLine : public ZuAbstPrimitiveLine {
public:
    void remove(int32_t index) override;
    // Each element in decimal, followed by one blank.
    std::string toString() const override;
};

class ZuAbstDFLine : public ZuAbstPrimitiveLine {
public:
    void remove(int32_t index) override;
    // Each element as its shortest real text, followed by one blank.
    std::string toString() const override;
};

// The storage shared by the concrete lines: one zero-filled array of T.
template <class T, class Base> class ZuPrimitiveStorage : public Base {
public:
    ZuPrimitiveStorage() : ZuPrimitiveStorage(10) {}
    explicit ZuPrimitiveStorage(int32_t capacity);

    double getPrimitiveDouble(int32_t index) const override;
    int64_t getPrimitiveLong(int32_t index) const override;
    void setPrimitiveDouble(int32_t index, double value) override;
    void setPrimitiveLong(int32_t index, int64_t value) override;
    bool contains(int32_t value) const override;
    // The size, the capacity, then every element of the array, big-endian.
    void writeSerial(jsem::SerialWriter& out) const override;
    // Restores what writeSerial wrote.
    void readSerial(jsem::SerialReader& in);

protected:
    int32_t capacity() const override { return static_cast<int32_t>(values.size()); }
    PrimitiveBufferView getPrimitiveBuffer() const override { return std::span<const T>(values); }
    PrimitiveBuffer newPrimitiveBuffer(int32_t length) const override;
    void setPrimitiveBuffer(PrimitiveBuffer buffer) override;
    void shiftDown(int32_t index) override;

    std::vector<T> values;
};

class ZuByteLine : public ZuPrimitiveStorage<int8_t, ZuAbstLISCBLine> {
public:
    using ZuPrimitiveStorage::ZuPrimitiveStorage;
    std::shared_ptr<ZuPrimitiveLine> clone() const override { return std::make_shared<ZuByteLine>(*this); }
    const char* serialName() const override { return "zupkg.fund.pline.ZuByteLine"; }
};

class ZuIntLine : public ZuPrimitiveStorage<int32_t, ZuAbstLISCBLine> {
public:
    using ZuPrimitiveStorage::ZuPrimitiveStorage;
    std::shared_ptr<ZuPrimitiveLine> clone() const override { return std::make_shared<ZuIntLine>(*this); }
    const char* serialName() const override { return "zupkg.fund.pline.ZuIntLine"; }
};

class ZuLongLine : public ZuPrimitiveStorage<int64_t, ZuAbstLISCBLine> {
public:
    using ZuPrimitiveStorage::ZuPrimitiveStorage;
    std::shared_ptr<ZuPrimitiveLine> clone() const override { return std::make_shared<ZuLongLine>(*this); }
    const char* serialName() const override { return "zupkg.fund.pline.ZuLongLine"; }
};

class ZuDoubleLine : public ZuPrimitiveStorage<double, ZuAbstDFLine> {
public:
    using ZuPrimitiveStorage::ZuPrimitiveStorage;
    std::shared_ptr<ZuPrimitiveLine> clone() const override { return std::make_shared<ZuDoubleLine>(*this); }
    const char* serialName() const override { return "zupkg.fund.pline.ZuDoubleLine"; }
};

extern template class ZuPrimitiveStorage<int8_t, ZuAbstLISCBLine>;
extern template class ZuPrimitiveStorage<int32_t, ZuAbstLISCBLine>;
extern template class ZuPrimitiveStorage<int64_t, ZuAbstLISCBLine>;
extern template class ZuPrimitiveStorage<double, ZuAbstDFLine>;

// Makes the four lines known to the serial reader; idempotent, and done by
// every line's constructor.
void registerSerialTypes();

} // namespace zupkg::fund::pline
