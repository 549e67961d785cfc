// The first-generation table of cells: text cut by the string tokenizer,
// three cell kinds (32-bit integer, 64-bit real, text), an optional check
// that all rows have equal cell counts, and rows written padded to the
// table width. Cells are addressed column first: getCell(x, y).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jsem/Object.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

namespace zupkg::fund::csv {

using Path = std::optional<std::string>;

// Rows of unequal length, or a text that ends before its last character.
class ZuInvalidCsvFormatException : public jsem::FailureOf<ZuInvalidCsvFormatException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.csv.ZuInvalidCsvFormatException";
};

class ZuCsv : public virtual jsem::Object {
public:
    // The platform's line separator, the same as ZuIOMacro::LSEP.
    static inline const std::string LSEP = "\n";
    static inline const std::string DFLT_CELL_DELIMITING_CHARS = ", \t";
    static inline const std::string DFLT_CELL_TERMINATING_CHARS = ",";
    static inline const std::string DFLT_CMT_BEGINNING_CHARS = "#";

    virtual void addXLine(int32_t x) = 0;
    virtual void addYLine(int32_t y) = 0;
    virtual void delYLine(int32_t y) = 0;
    virtual jsem::ObjectRef getCell(int32_t x, int32_t y) const = 0;
    virtual double getDouble(int32_t x, int32_t y) const = 0;
    virtual int32_t getInt(int32_t x, int32_t y) const = 0;
    virtual std::string getSpecifiedWord(int32_t x, int32_t y,
                                         const std::optional<std::string>& expected) const = 0;
    virtual std::optional<std::string> getWord(int32_t x, int32_t y) const = 0;
    virtual jsem::ObjectRef getYLine(int32_t y) const = 0;
    virtual void packYLines() = 0;
    virtual void parseCsv(io::ZuStringTokenizer& tokenizer, const std::optional<std::string>& delimitingChars,
                          const std::optional<std::string>& terminatingChars,
                          const std::optional<std::string>& commentChars, bool check) = 0;
    virtual double parseDouble(int32_t x, int32_t y) const = 0;
    virtual int32_t parseInt(int32_t x, int32_t y) const = 0;
    virtual void printCsv(const Path& path) const = 0;
    virtual void readCommaSeparatedCsv(const Path& path) = 0;
    virtual void readCommaSeparatedCsv(const Path& path, bool check) = 0;
    virtual void readSpaceSeparatedCsv(const Path& path) = 0;
    virtual void readSpaceSeparatedCsv(const Path& path, bool check) = 0;
    virtual void setCell(int32_t x, int32_t y, jsem::ObjectRef value) = 0;
    virtual void setDouble(int32_t x, int32_t y, double d) = 0;
    virtual void setInt(int32_t x, int32_t y, int32_t i) = 0;
    virtual std::string toString(char delimiter) const = 0;
    virtual int32_t xsize() const = 0;
    virtual int32_t ysize() const = 0;
};

} // namespace zupkg::fund::csv
