/*
 * Reads and writes the data part of MI elements: a 32-bit length field, then the values or the
 * table text. The typed readElement methods check the length, turn it into a value count and fetch
 * the values through readValues in bounded pieces; the writeElement methods mirror this with
 * lengthOf and a bulk write. A new array or table is stored only when it is complete, so a failed
 * read leaves the element with its former data. Elements without data fail with NullReference when
 * written.
 */
#include "zupkg/fund/mi/ZuMIElement.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"

namespace zupkg::fund::mi {

namespace {

// Data of an element arrives in pieces of at most this many bytes: a length
// field read from a damaged file can then ask for no more memory than the
// stream actually holds, plus one piece.
constexpr size_t kPiece = size_t(1) << 20;

// Must run before the length reaches readValues, where a negative count would become an enormous
// size_t.
void requireLength(int32_t n) {
    if (n < 0) throw jsem::NegativeSize(std::to_string(n));
}

// Grows the result only after the previous piece has arrived. For int32_t a piece is 262144
// values, so 600000 values come as 262144, 262144 and 75712. fn has to fill all n values or throw,
// because the loop counts them as read once the vector is resized.
template <class T, class ReadFn>
std::vector<T> readValues(jsem::DataInputStream& in, int64_t count, ReadFn fn) {
    std::vector<T> values;
    const size_t piece = kPiece / sizeof(T);
    size_t total = static_cast<size_t>(count);
    // Reserves one piece at most, as count comes from the stream and is not yet backed by data.
    values.reserve(std::min(total, piece));
    while (values.size() < total) {
        size_t n = std::min(piece, total - values.size());
        size_t at = values.size();
        values.resize(at + n);
        fn(in, values.data() + at, n);
    }
    return values;
}

std::string textOf(const std::vector<int8_t>& bytes) {
    return jsem::decodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            false);
}

// The length field is a signed 32-bit int, so 2147483647 bytes is the limit, which is 268435455
// doubles. Callers evaluate this before writing the field, so an oversized element fails before
// its length or data goes out.
int32_t lengthOf(size_t bytes) {
    if (bytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw jsem::IOError("element data of " + std::to_string(bytes) +
                            " bytes does not fit a length field");
    return static_cast<int32_t>(bytes);
}

// The reference stays valid only while some shared pointer holds the object; replacing the
// element's own pointer can end it. what names the element kind in the failure.
template <class V> const V& heldOrFail(const std::shared_ptr<V>& v, const char* what) {
    if (!v) throw jsem::NullReference(std::string(what) + " without data");
    return *v;
}

} // namespace

std::vector<int8_t> readElementBytes(jsem::DataInputStream& in, int32_t n) {
    requireLength(n);
    return readValues<int8_t>(in, n,
                              [](jsem::DataInputStream& s, int8_t* dst, size_t k) { s.readFully(dst, k); });
}

// --- byte array ---

ZuMIByteArray::ZuMIByteArray(int32_t key, ZuBytes bytes)
    : _key(static_cast<int16_t>(key)), _value(std::move(bytes)) {}
ZuMIByteArray::ZuMIByteArray(int16_t key, ZuBytes bytes) : _key(key), _value(std::move(bytes)) {}
ZuMIByteArray::ZuMIByteArray(int16_t key) : _key(key) {}

// Builds a separate array because the held one may be shared with whoever passed it in or got it
// from getBytes(); they keep seeing the old content. It also allows bytes to be the held array
// itself.
void ZuMIByteArray::addBytes(const std::vector<int8_t>& bytes) {
    const std::vector<int8_t>& held = heldOrFail(_value, "byte-array element");
    auto joined = std::make_shared<std::vector<int8_t>>();
    joined->reserve(held.size() + bytes.size());
    joined->insert(joined->end(), held.begin(), held.end());
    joined->insert(joined->end(), bytes.begin(), bytes.end());
    _value = std::move(joined);
}

void ZuMIByteArray::readElement(jsem::DataInputStream& in) {
    int32_t n = in.readInt();
    // Assigned after the full read, so a stream that ends early leaves the former bytes in place.
    _value = std::make_shared<std::vector<int8_t>>(readElementBytes(in, n));
}

void ZuMIByteArray::writeElement(jsem::DataOutputStream& out) const {
    const std::vector<int8_t>& held = heldOrFail(_value, "byte-array element");
    out.writeInt(lengthOf(held.size()));
    out.write(held.data(), held.size());
}

std::unique_ptr<jsem::DataInputStream> ZuMIByteArray::toDataInputStream() const {
    auto sink = std::make_unique<jsem::MemoryOutputStream>();
    // The sink object moves into data's ownership but stays at the same address, so this pointer
    // can be used as long as data lives.
    jsem::MemoryOutputStream* bytes = sink.get();
    jsem::DataOutputStream data(std::move(sink));
    writeElement(data);
    // Has to come before take(), so that nothing written is still waiting in the data stream.
    data.flush();
    return std::make_unique<jsem::DataInputStream>(std::make_unique<jsem::MemoryInputStream>(bytes->take()));
}

// Needs held bytes: an element made from a key alone fails here until it has been read.
std::string ZuMIByteArray::toString() const {
    return className() + "/" + std::to_string(_key) + "/" + textOf(heldOrFail(_value, "byte-array element"));
}

// --- 16-bit array ---

ZuMIShortArray::ZuMIShortArray(int32_t key, ZuShorts values)
    : _key(static_cast<int16_t>(key)), _value(std::move(values)) {}
ZuMIShortArray::ZuMIShortArray(int16_t key, ZuShorts values) : _key(key), _value(std::move(values)) {}

// A length field of 20 means 5 values, for which only 10 bytes are taken from the stream.
void ZuMIShortArray::readElement(jsem::DataInputStream& in) {
    int32_t n = in.readInt();
    requireLength(n);
    _value = std::make_shared<std::vector<int16_t>>(readValues<int16_t>(
        in, n / 4, [](jsem::DataInputStream& s, int16_t* dst, size_t k) { s.readShorts(dst, k); }));
}

void ZuMIShortArray::writeElement(jsem::DataOutputStream& out) const {
    const std::vector<int16_t>& held = heldOrFail(_value, "16-bit array element");
    // The factor 4 must stay in step with the division by 4 in readElement: 5 values give a field
    // of 20, followed by 10 bytes.
    out.writeInt(lengthOf(held.size() * 4));
    out.writeShorts(held.data(), held.size());
}

// --- 32-bit array ---

ZuMIIntArray::ZuMIIntArray(int32_t key, ZuInts values)
    : _key(static_cast<int16_t>(key)), _value(std::move(values)) {}
ZuMIIntArray::ZuMIIntArray(int16_t key, ZuInts values) : _key(key), _value(std::move(values)) {}

// The field counts bytes, so a length of 12 gives 3 values.
void ZuMIIntArray::readElement(jsem::DataInputStream& in) {
    int32_t n = in.readInt();
    requireLength(n);
    _value = std::make_shared<std::vector<int32_t>>(readValues<int32_t>(
        in, n / 4, [](jsem::DataInputStream& s, int32_t* dst, size_t k) { s.readInts(dst, k); }));
}

void ZuMIIntArray::writeElement(jsem::DataOutputStream& out) const {
    const std::vector<int32_t>& held = heldOrFail(_value, "32-bit array element");
    out.writeInt(lengthOf(held.size() * 4));
    out.writeInts(held.data(), held.size());
}

// --- double array ---

ZuMIDoubleArray::ZuMIDoubleArray(int32_t key, ZuDoubles values)
    : _key(static_cast<int16_t>(key)), _value(std::move(values)) {}
ZuMIDoubleArray::ZuMIDoubleArray(int16_t key, ZuDoubles values) : _key(key), _value(std::move(values)) {}

// Eight bytes per value: a length of 24 gives 3 doubles.
void ZuMIDoubleArray::readElement(jsem::DataInputStream& in) {
    int32_t n = in.readInt();
    requireLength(n);
    _value = std::make_shared<std::vector<double>>(readValues<double>(
        in, n / 8, [](jsem::DataInputStream& s, double* dst, size_t k) { s.readDoubles(dst, k); }));
}

void ZuMIDoubleArray::writeElement(jsem::DataOutputStream& out) const {
    const std::vector<double>& held = heldOrFail(_value, "double array element");
    out.writeInt(lengthOf(held.size() * 8));
    // writeDoubles gives every NaN the one canonical pattern.
    out.writeDoubles(held.data(), held.size());
}

// --- table ---

ZuMICsv::ZuMICsv(int32_t key) : _key(static_cast<int16_t>(key)) {}
ZuMICsv::ZuMICsv(int16_t key) : _key(key) {}
ZuMICsv::ZuMICsv(int32_t key, std::shared_ptr<csv2::ZuCsv> table)
    : _key(static_cast<int16_t>(key)), _csv(std::move(table)) {}
ZuMICsv::ZuMICsv(int16_t key, std::shared_ptr<csv2::ZuCsv> table) : _key(key), _csv(std::move(table)) {}

// The one source of the table's text, used by both writeElement and toString, so the two show the
// same form.
std::string ZuMICsv::tableText() const {
    const csv2::ZuCsv& table = heldOrFail(_csv, "table element");
    std::string text;
    table.toAppendable(text, csv2::ZuCsv::DEFAULT_DELIMITER, std::nullopt);
    return text;
}

void ZuMICsv::readElement(jsem::DataInputStream& in) {
    int32_t n = in.readInt();
    // The whole data block is taken off the stream before parsing, so the stream stands behind
    // this element even if the parser refuses the text.
    std::vector<int8_t> bytes = readElementBytes(in, n);
    jsem::LineScanner scanner(textOf(bytes));
    auto table = std::make_shared<csv2::ZuCsvImpl>();
    table->parse(scanner, csv2::ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
    // The former table is let go only after parsing has finished; others who share it keep it
    // unchanged.
    _csv = std::move(table);
}

void ZuMICsv::writeElement(jsem::DataOutputStream& out) const {
    // The text is built first because its length goes out ahead of it. The length counts bytes,
    // not characters: "あ" in UTF-8 counts 3.
    std::string text = tableText();
    out.writeInt(lengthOf(text.size()));
    out.write(text.data(), text.size());
}

std::string ZuMICsv::toString() const {
    return className() + "/" + std::to_string(_key) + "/" + tableText();
}

} // namespace zupkg::fund::mi
