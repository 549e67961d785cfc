// The CSV table whose row 0 holds field names, so that cells can be
// addressed by a row and a field name. Data rows start at row 1.
#pragma once

#include <vector>

#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::fund::fcsv2 {

class ZuInvalidFieldNameException : public jsem::FailureOf<ZuInvalidFieldNameException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.fcsv2.ZuInvalidFieldNameException";
};

class ZuFCsv final : public csv2::ZuCsvImpl {
public:
    static constexpr int32_t YINDEX_FIELD = 0;

    ZuFCsv();
    explicit ZuFCsv(const std::shared_ptr<csv2::ZuCsv>& table);
    explicit ZuFCsv(csv2::ZuCsv& table);

    // The column / x forms of the plain table stay available.
    using csv2::ZuCsvImpl::get;
    using csv2::ZuCsvImpl::getDouble;
    using csv2::ZuCsvImpl::getInt;
    using csv2::ZuCsvImpl::getString;
    using csv2::ZuCsvImpl::set;
    using csv2::ZuCsvImpl::setDouble;
    using csv2::ZuCsvImpl::setInt;
    using csv2::ZuCsvImpl::setString;

    // The first column whose name in row 0 equals name.
    int32_t fieldIndex(const std::string& name) const;
    std::vector<std::optional<std::string>> getFieldNames() const;
    jsem::ObjectRef setFieldName(int32_t index, const std::optional<std::string>& name);
    void setFieldNames(const std::vector<std::optional<std::string>>& names);
    // Each element must be a text or none.
    void setFieldNames(const std::vector<jsem::ObjectRef>& names);
    jsem::ObjectRef addFieldName(const std::optional<std::string>& name);

    jsem::ObjectRef get(int32_t row, const std::string& name) const;
    jsem::ObjectRef getByFieldIndex(int32_t row, int32_t index) const;
    int32_t getInt(int32_t row, const std::string& name) const;
    double getDouble(int32_t row, const std::string& name) const;
    std::optional<std::string> getString(int32_t row, const std::string& name) const;
    jsem::ObjectRef set(int32_t row, const std::string& name, jsem::ObjectRef value);
    jsem::ObjectRef setByFieldIndex(int32_t row, int32_t index, jsem::ObjectRef value);
    jsem::ObjectRef setInt(int32_t row, const std::string& name, int32_t i);
    jsem::ObjectRef setDouble(int32_t row, const std::string& name, double d);
    jsem::ObjectRef setString(int32_t row, const std::string& name, const std::optional<std::string>& text);

    const char* serialName() const override { return "zupkg.fund.fcsv2.ZuFCsv"; }
    // Makes the stored named-field table known to the serial reader; idempotent.
    static void registerSerialTypes();

private:
    // Row 0, which every lookup needs.
    const oline3::ZuObjLine& fieldRow() const;
};

} // namespace zupkg::fund::fcsv2
