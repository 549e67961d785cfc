/*
 * Lets table cells be reached by a data-row index and a field name. Named reads and writes go
 * through fieldIndex, which searches table row 0 for the column, and then use the plain
 * column-and-row form with 1 added to the row to step past the names. The names are ordinary cells
 * of row 0, so the naming methods store them through the same setCell. Row deletion and the row
 * count apply the same shift of one.
 */
#include "zupkg/fund/fcsv/ZuFCsv.hpp"

#include <mutex>

#include "jsem/Failure.hpp"

namespace zupkg::fund::fcsv {

using jsem::ObjectRef;

namespace {
// Runs the registration during static initialisation; the comma expression supplies the value,
// since the call returns none.
const bool registered = (ZuFCsv::registerSerialTypes(), true);
} // namespace

// Scans from column 0, so the first of duplicate names wins. An empty name cell met before a match
// raises: with "a", none, "b", looking up "a" gives 0 but "b" fails at column 1.
int32_t ZuFCsv::fieldIndex(const Name& name) const {
    for (int32_t k = 0; k < xsize(); ++k) {
        oline3::ZuObjLine* names = row(YINDEX_FIELD);
        if (names == nullptr) jsem::raiseNull("name row");
        ObjectRef cell = names->get(k);
        if (!cell) jsem::raiseNull(("name cell " + std::to_string(k)).c_str());
        const std::string& text = jsem::as<jsem::String>(cell).value();
        // Checked inside the loop, so with no columns an absent name ends in the exception below,
        // reported as "null".
        if (!name) jsem::raiseNull("field name");
        if (text == *name) return k;
    }
    throw ZuInvalidFieldNameException(name.value_or("null"));
}

// Data row 0 of a field found in column 2 is read at column 2, table row 1.
ObjectRef ZuFCsv::getCell(int32_t r, const Name& name) const {
    return getCell(fieldIndex(name), r + 1);
}
int32_t ZuFCsv::getInt(int32_t r, const Name& name) const {
    return getInt(fieldIndex(name), r + 1);
}
double ZuFCsv::getDouble(int32_t r, const Name& name) const {
    return getDouble(fieldIndex(name), r + 1);
}
std::optional<std::string> ZuFCsv::getWord(int32_t r, const Name& name) const {
    return getWord(fieldIndex(name), r + 1);
}
int32_t ZuFCsv::parseInt(int32_t r, const Name& name) const {
    return parseInt(fieldIndex(name), r + 1);
}
double ZuFCsv::parseDouble(int32_t r, const Name& name) const {
    return parseDouble(fieldIndex(name), r + 1);
}
void ZuFCsv::setCell(int32_t r, const Name& name, ObjectRef value) {
    setCell(fieldIndex(name), r + 1, std::move(value));
}
void ZuFCsv::setInt(int32_t r, const Name& name, int32_t i) {
    ObjectRef v = jsem::box(i);
    // Passes r unshifted, because the named setCell adds the 1 itself.
    setCell(r, name, std::move(v));
}
void ZuFCsv::setDouble(int32_t r, const Name& name, double d) {
    ObjectRef v = jsem::box(d);
    setCell(r, name, std::move(v));
}

std::vector<std::optional<std::string>> ZuFCsv::getFieldNames() const {
    const int32_t n = xsize();
    if (n < 0) throw jsem::NegativeSize(std::to_string(n));
    std::vector<std::optional<std::string>> names(static_cast<size_t>(n));
    oline3::ZuObjLine* cells = row(YINDEX_FIELD);
    // Without a name row the result still has n entries, each of them none.
    if (cells == nullptr) return names;
    for (int32_t k = 0; k < n; ++k) {
        ObjectRef c = cells->get(k);
        if (c) names[static_cast<size_t>(k)] = jsem::as<jsem::String>(c).value();
    }
    return names;
}

void ZuFCsv::setFieldName(int32_t index, const Name& name) {
    setCell(index, YINDEX_FIELD, name ? jsem::box(*name) : nullptr);
}

void ZuFCsv::setFieldNames(const std::vector<std::optional<std::string>>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        setFieldName(static_cast<int32_t>(i), names[i]);
}

void ZuFCsv::setFieldNames(const std::vector<ObjectRef>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        const ObjectRef& n = names[i];
        setFieldName(static_cast<int32_t>(i), n ? Name(jsem::as<jsem::String>(n).value()) : std::nullopt);
    }
}

void ZuFCsv::addFieldName(const Name& name) {
    // Columns count from 0, so the width is the next free index: width 3 puts the name in column
    // 3.
    const int32_t x = xsize();
    if (x < 0)
        throw jsem::IndexError("Index " + std::to_string(x) + " out of bounds: the table has no width yet");
    setFieldName(x, name);
}

void ZuFCsv::delYLine(int32_t r) {
    csv::ZuCsvImpl::delYLine(r + 1);
}

int32_t ZuFCsv::ysize() const {
    return csv::ZuCsvImpl::ysize() - 1;
}

void ZuFCsv::registerSerialTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        jsem::registerSerialType("zupkg.fund.fcsv.ZuFCsv", [](jsem::SerialReader& in) {
            auto table = std::make_shared<ZuFCsv>();
            table->readSerialFields(in);
            return ObjectRef(table);
        });
    });
}

} // namespace zupkg::fund::fcsv
