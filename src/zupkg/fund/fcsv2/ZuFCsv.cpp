/*
 * Addresses cells by table row and field name, with the names held in row 0. Lookups by name run
 * through fieldIndex, and the column it finds goes to the plain table's column-and-row methods.
 * Rows are passed on unshifted, so row 0 is the name row itself and the first data row is 1. Each
 * constructor also triggers the one-time registration that lets the serial reader rebuild such a
 * table.
 */
#include "zupkg/fund/fcsv2/ZuFCsv.hpp"

#include <mutex>

#include "jsem/Failure.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

namespace zupkg::fund::fcsv2 {

using jsem::ObjectRef;

ZuFCsv::ZuFCsv() {
    registerSerialTypes();
}

ZuFCsv::ZuFCsv(const std::shared_ptr<csv2::ZuCsv>& table) : csv2::ZuCsvImpl(table) {
    registerSerialTypes();
}

ZuFCsv::ZuFCsv(csv2::ZuCsv& table) : csv2::ZuCsvImpl(table) {
    registerSerialTypes();
}

void ZuFCsv::registerSerialTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The base's types are registered first. The factory is only stored here and must not be
        // run inside this block: its constructor calls registerSerialTypes again, which would
        // re-enter the same call_once.
        csv2::ZuCsvImpl::registerSerialTypes();
        jsem::registerSerialType("zupkg.fund.fcsv2.ZuFCsv", [](jsem::SerialReader& in) {
            auto table = std::make_shared<ZuFCsv>();
            table->readSerialFields(in);
            return ObjectRef(table);
        });
    });
}

// Turns a missing row 0 into a failure, so callers can use the reference without a test of their
// own.
const oline3::ZuObjLine& ZuFCsv::fieldRow() const {
    const oline3::ZuObjLine* r = row(YINDEX_FIELD);
    if (r == nullptr) throw jsem::NullReference("the table has no field-name row");
    return *r;
}

// The search is bounded by the length of row 0, not by the table width, and returns the first
// match. Running off the end, at once for an empty row, raises ZuInvalidFieldNameException.
int32_t ZuFCsv::fieldIndex(const std::string& name) const {
    for (int32_t k = 0;; ++k) {
        const oline3::ZuObjLine& names = fieldRow();
        if (k >= names.size()) throw ZuInvalidFieldNameException(name);
        // Names are read in place; a box is made only to report a bad one.
        jsem::CellValue v;
        auto* cells = oline3::ZuCellLine::of(&names);
        if (cells != nullptr && cells->cellAt(k, v) && v.kind == jsem::CellKind::Text) {
            if (v.text == name) return k;
            continue;
        }
        // Reached when the row is no cell line, or the cell could not be read in place as text. An
        // empty cell raises here, so a gap in the names blocks lookup of every name to its right.
        ObjectRef cell = names.get(k);
        if (!cell) throw jsem::NullReference("field name " + std::to_string(k) + " is empty");
        if (jsem::as<jsem::String>(cell).value() == name) return k;
    }
}

std::vector<std::optional<std::string>> ZuFCsv::getFieldNames() const {
    const oline3::ZuObjLine& names = fieldRow();
    std::vector<std::optional<std::string>> out;
    out.reserve(static_cast<size_t>(names.size()));
    for (int32_t k = 0; k < names.size(); ++k) {
        ObjectRef cell = names.get(k);
        // An empty cell keeps its place as none, so entry k always belongs to column k.
        if (cell)
            out.emplace_back(jsem::as<jsem::String>(cell).value());
        else
            out.emplace_back(std::nullopt);
    }
    return out;
}

ObjectRef ZuFCsv::setFieldName(int32_t index, const std::optional<std::string>& name) {
    return csv2::ZuCsvImpl::setString(index, YINDEX_FIELD, name);
}

void ZuFCsv::setFieldNames(const std::vector<std::optional<std::string>>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        setFieldName(static_cast<int32_t>(i), names[i]);
}

void ZuFCsv::setFieldNames(const std::vector<ObjectRef>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        // The cast is made only for its type check, before the element is stored. Elements ahead
        // of a failing one have already been written.
        if (names[i]) (void)jsem::as<jsem::String>(names[i]);
        csv2::ZuCsvImpl::set(static_cast<int32_t>(i), YINDEX_FIELD, names[i]);
    }
}

ObjectRef ZuFCsv::addFieldName(const std::optional<std::string>& name) {
    // Appends after the last cell of row 0: with names in columns 0 to 2 the new one goes to
    // column 3. Row 0 must already exist, so a table without it needs setFieldName first.
    return setFieldName(fieldRow().size(), name);
}

ObjectRef ZuFCsv::get(int32_t r, const std::string& name) const {
    // The arguments change order here, as the plain table takes the column before the row.
    return csv2::ZuCsvImpl::get(fieldIndex(name), r);
}

ObjectRef ZuFCsv::getByFieldIndex(int32_t r, int32_t index) const {
    return csv2::ZuCsvImpl::get(index, r);
}

int32_t ZuFCsv::getInt(int32_t r, const std::string& name) const {
    return csv2::ZuCsvImpl::getInt(fieldIndex(name), r);
}

double ZuFCsv::getDouble(int32_t r, const std::string& name) const {
    return csv2::ZuCsvImpl::getDouble(fieldIndex(name), r);
}

std::optional<std::string> ZuFCsv::getString(int32_t r, const std::string& name) const {
    return csv2::ZuCsvImpl::getString(fieldIndex(name), r);
}

ObjectRef ZuFCsv::set(int32_t r, const std::string& name, ObjectRef value) {
    return csv2::ZuCsvImpl::set(fieldIndex(name), r, std::move(value));
}

ObjectRef ZuFCsv::setByFieldIndex(int32_t r, int32_t index, ObjectRef value) {
    return csv2::ZuCsvImpl::set(index, r, std::move(value));
}

ObjectRef ZuFCsv::setInt(int32_t r, const std::string& name, int32_t i) {
    return set(r, name, jsem::box(i));
}

ObjectRef ZuFCsv::setDouble(int32_t r, const std::string& name, double d) {
    return set(r, name, jsem::box(d));
}

ObjectRef ZuFCsv::setString(int32_t r, const std::string& name, const std::optional<std::string>& text) {
    return set(r, name, text ? jsem::box(*text) : nullptr);
}

} // namespace zupkg::fund::fcsv2
