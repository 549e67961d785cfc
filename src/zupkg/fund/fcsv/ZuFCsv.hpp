// The first-generation table whose row 0 holds field names: cells addressed
// by a data-row index (data row r is table row r + 1) and a field name,
// looked up over the table width.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/csv/ZuCsvImpl.hpp"

namespace zupkg::fund::fcsv {

class ZuInvalidFieldNameException : public jsem::FailureOf<ZuInvalidFieldNameException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.fcsv.ZuInvalidFieldNameException";
};

using Name = std::optional<std::string>;

class ZuFCsv final : public csv::ZuCsvImpl {
public:
    static constexpr int32_t YINDEX_FIELD = 0;

    ZuFCsv() = default;

    using csv::ZuCsvImpl::getCell;
    using csv::ZuCsvImpl::getDouble;
    using csv::ZuCsvImpl::getInt;
    using csv::ZuCsvImpl::getWord;
    using csv::ZuCsvImpl::parseDouble;
    using csv::ZuCsvImpl::parseInt;
    using csv::ZuCsvImpl::setCell;
    using csv::ZuCsvImpl::setDouble;
    using csv::ZuCsvImpl::setInt;

    // The first column below the width whose name cell is name;
    // ZuInvalidFieldNameException(name) when none is.
    int32_t fieldIndex(const Name& name) const;
    jsem::ObjectRef getCell(int32_t r, const Name& name) const;
    int32_t getInt(int32_t r, const Name& name) const;
    double getDouble(int32_t r, const Name& name) const;
    std::optional<std::string> getWord(int32_t r, const Name& name) const;
    int32_t parseInt(int32_t r, const Name& name) const;
    double parseDouble(int32_t r, const Name& name) const;
    void setCell(int32_t r, const Name& name, jsem::ObjectRef value);
    void setInt(int32_t r, const Name& name, int32_t i);
    void setDouble(int32_t r, const Name& name, double d);

    // xsize() names, none for an empty cell; a table of width -1 has none
    // to give (a negative-size failure).
    std::vector<std::optional<std::string>> getFieldNames() const;
    void setFieldName(int32_t index, const Name& name);
    void setFieldNames(const std::vector<std::optional<std::string>>& names);
    // Each must be a text or none.
    void setFieldNames(const std::vector<jsem::ObjectRef>& names);
    // Names the column at the table width; a new table (width -1) refuses.
    void addFieldName(const Name& name);

    // Data row r.
    void delYLine(int32_t r) override;
    // The data rows: the table's rows less the name row.
    int32_t ysize() const override;

    const char* serialName() const override { return "zupkg.fund.fcsv.ZuFCsv"; }
    static void registerSerialTypes();
};

} // namespace zupkg::fund::fcsv
