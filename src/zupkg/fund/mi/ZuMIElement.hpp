// The extra elements of an MI image: the element interface and its byte,
// 16-bit, 32-bit and double array and CSV-table kinds.
//
// An element knows its key and reads and writes its own length field and
// data; the image writes the key in front of it. Arrays and tables given to
// an element are held, not copied, and handed back as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Object.hpp"
#include "zupkg/fund/csv2/ZuCsv.hpp"

namespace zupkg::fund::mi {

using ZuBytes = std::shared_ptr<std::vector<int8_t>>;
using ZuShorts = std::shared_ptr<std::vector<int16_t>>;
using ZuInts = std::shared_ptr<std::vector<int32_t>>;
using ZuDoubles = std::shared_ptr<std::vector<double>>;

class ZuMIElement : public virtual jsem::Object {
public:
    static inline const std::string DL = ",";

    virtual int16_t key() const = 0;
    // Reads the length field and the data that follow the key.
    virtual void readElement(jsem::DataInputStream& in) = 0;
    // Writes the length field and the data.
    virtual void writeElement(jsem::DataOutputStream& out) const = 0;
};

// Exactly n data bytes read in bounded pieces, so that a length beyond the
// end of the stream ends in EndOfFile instead of one huge allocation. A
// negative length is a NegativeSize failure.
std::vector<int8_t> readElementBytes(jsem::DataInputStream& in, int32_t n);

class ZuMIByteArray final : public ZuMIElement {
public:
    ZuMIByteArray(int32_t key, ZuBytes bytes);
    ZuMIByteArray(int16_t key, ZuBytes bytes);
    // Without bytes until readElement gives some.
    explicit ZuMIByteArray(int16_t key);

    int16_t key() const override { return _key; }
    const ZuBytes& getBytes() const { return _value; }
    // The held bytes followed by the given ones, as a new array.
    void addBytes(const std::vector<int8_t>& bytes);
    void readElement(jsem::DataInputStream& in) override;
    void writeElement(jsem::DataOutputStream& out) const override;
    // The element as written (length field first), to be read again, for
    // instance by a typed element of the same key.
    std::unique_ptr<jsem::DataInputStream> toDataInputStream() const;
    // Class name, "/", key, "/", the bytes as text.
    std::string toString() const override;
    std::string className() const override { return "zupkg.fund.mi.ZuMIByteArray"; }

private:
    // The mapped image puts a comment back as it was when a read fails.
    friend class ZuMappedImage;

    int16_t _key;
    ZuBytes _value;
};

// The length field counts four bytes per value although each value takes
// two on the stream, and reading takes a quarter of it as the count. Files
// written with this element hold that value, and a reader cannot tell it
// from any other, so the field is kept as the format has it: an image must
// have this element registered for its key to read such a file in step.
class ZuMIShortArray final : public ZuMIElement {
public:
    ZuMIShortArray(int32_t key, ZuShorts values);
    ZuMIShortArray(int16_t key, ZuShorts values);

    int16_t key() const override { return _key; }
    const ZuShorts& getShorts() const { return _value; }
    void readElement(jsem::DataInputStream& in) override;
    void writeElement(jsem::DataOutputStream& out) const override;
    std::string className() const override { return "zupkg.fund.mi.ZuMIShortArray"; }

private:
    int16_t _key;
    ZuShorts _value;
};

class ZuMIIntArray final : public ZuMIElement {
public:
    ZuMIIntArray(int32_t key, ZuInts values);
    ZuMIIntArray(int16_t key, ZuInts values);

    int16_t key() const override { return _key; }
    const ZuInts& getInts() const { return _value; }
    void readElement(jsem::DataInputStream& in) override;
    void writeElement(jsem::DataOutputStream& out) const override;
    std::string className() const override { return "zupkg.fund.mi.ZuMIIntArray"; }

private:
    int16_t _key;
    ZuInts _value;
};

// Every NaN is written as 7FF8000000000000.
class ZuMIDoubleArray final : public ZuMIElement {
public:
    ZuMIDoubleArray(int32_t key, ZuDoubles values);
    ZuMIDoubleArray(int16_t key, ZuDoubles values);

    int16_t key() const override { return _key; }
    const ZuDoubles& getDoubles() const { return _value; }
    void readElement(jsem::DataInputStream& in) override;
    void writeElement(jsem::DataOutputStream& out) const override;
    std::string className() const override { return "zupkg.fund.mi.ZuMIDoubleArray"; }

private:
    int16_t _key;
    ZuDoubles _value;
};

// A table as comma-separated text. Reals are written in their shortest
// round-trip form, so a table comes back with every digit it had.
class ZuMICsv final : public ZuMIElement {
public:
    explicit ZuMICsv(int32_t key);
    explicit ZuMICsv(int16_t key);
    ZuMICsv(int32_t key, std::shared_ptr<csv2::ZuCsv> table);
    ZuMICsv(int16_t key, std::shared_ptr<csv2::ZuCsv> table);

    int16_t key() const override { return _key; }
    const std::shared_ptr<csv2::ZuCsv>& getCsv() const { return _csv; }
    // Replaces the held table by a new one parsed from the element's text.
    void readElement(jsem::DataInputStream& in) override;
    void writeElement(jsem::DataOutputStream& out) const override;
    // Class name, "/", key, "/", the table's text.
    std::string toString() const override;
    std::string className() const override { return "zupkg.fund.mi.ZuMICsv"; }

private:
    std::string tableText() const;

    int16_t _key;
    std::shared_ptr<csv2::ZuCsv> _csv;
};

} // namespace zupkg::fund::mi
