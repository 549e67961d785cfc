// The table of typed cells read from and written to CSV text.
//
// Cells are addressed column first: get(x, y). A cell holds none or a value
// that keeps its kind (truth value, 8/16/32/64-bit integer, 32/64-bit real,
// text), decided per cell from its text when the table is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/LineScanner.hpp"
#include "jsem/Object.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::csv2 {

using Path = std::optional<std::string>;

class ZuCsv : public jsem::Object {
public:
    static inline const std::string LSEP = io::ZuIOMacro::LSEP;
    static inline const std::string DEFAULT_DELIMITER = ",";
    static inline const std::string DEFAULT_FORMAT_DOUBLE = "%1.5g";
    static inline const std::shared_ptr<const jsem::Regex> PATTERN_COMMA_SEPARATED =
        io::ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED;
    static inline const std::shared_ptr<const jsem::Regex> PATTERN_SPACE_SEPARATED =
        io::ZuIOMacro::PARSING_PATTERN_SPACE_SEPARATED;
    static inline const std::string COMMENT_PREFIX = "#";
    static inline const std::string _DD = "\"";

    virtual void addXLine(int32_t x) = 0;
    virtual void addYLine(int32_t y) = 0;
    virtual void delYLine(int32_t y) = 0;
    virtual jsem::ObjectRef get(int32_t x, int32_t y) const = 0;
    virtual bool getBoolean(int32_t x, int32_t y) const = 0;
    virtual double getDouble(int32_t x, int32_t y) const = 0;
    virtual int32_t getInt(int32_t x, int32_t y) const = 0;
    virtual std::optional<std::string>
    getSpecifiedString(int32_t x, int32_t y, const std::optional<std::string>& expected) const = 0;
    virtual std::optional<std::string> getString(int32_t x, int32_t y) const = 0;
    // The cell as a 64-bit real when it holds a number (widened as by
    // getDouble); false for an empty cell, a text, a truth value or any other
    // object. Nothing is raised and no object is made.
    virtual bool getReal(int32_t x, int32_t y, double& value) const = 0;
    virtual bool necessaryRow(const oline3::ZuObjLine& row) = 0;
    virtual void packYLines() = 0;
    virtual void parse(jsem::LineScanner& scanner, const std::shared_ptr<const jsem::Regex>& cellPattern,
                       jsem::PrintStream* trace) = 0;
    virtual void print(const Path& path) const = 0;
    virtual void readCommaSeparatedCsv(const Path& path) = 0;
    virtual void readCommaSeparatedCsv(const Path& path, jsem::PrintStream* trace) = 0;
    virtual void readSpaceSeparatedCsv(const Path& path) = 0;
    virtual void readSpaceSeparatedCsv(const Path& path, jsem::PrintStream* trace) = 0;
    virtual jsem::ObjectRef set(int32_t x, int32_t y, jsem::ObjectRef value) = 0;
    virtual jsem::ObjectRef setBoolean(int32_t x, int32_t y, bool b) = 0;
    virtual jsem::ObjectRef setDouble(int32_t x, int32_t y, double d) = 0;
    virtual jsem::ObjectRef setFloat(int32_t x, int32_t y, float f) = 0;
    virtual jsem::ObjectRef setInt(int32_t x, int32_t y, int32_t i) = 0;
    virtual jsem::ObjectRef setString(int32_t x, int32_t y, const std::optional<std::string>& text) = 0;
    // Appends the table as CSV text; doubleFormat none writes reals by their shortest text.
    virtual std::string& toAppendable(std::string& out, const std::string& delimiter,
                                      const std::optional<std::string>& doubleFormat) const = 0;
    virtual void writeObject(const Path& path) const = 0;
    virtual int32_t xsize() const = 0;
    virtual int32_t xsize(int32_t y) const = 0;
    virtual int32_t ysize() const = 0;
};

} // namespace zupkg::fund::csv2
