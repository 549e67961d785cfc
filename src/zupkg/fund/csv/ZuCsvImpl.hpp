// The one implementation of the first-generation table.
#pragma once

#include <memory>
#include <mutex>

#include "jsem/Cell.hpp"
#include "jsem/Serial.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/csv/ZuCsv.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::csv {

// The comment lines of a table; each append and each read holds its lock.
class ZuCsvCmtBuffer {
public:
    void append(std::string_view text);
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class ZuCsvImpl : public ZuCsv, public jsem::Serializable {
public:
    ZuCsvImpl();

    void addXLine(int32_t x) override;
    void addYLine(int32_t y) override;
    void delYLine(int32_t y) override;
    jsem::ObjectRef getCell(int32_t x, int32_t y) const override;
    double getDouble(int32_t x, int32_t y) const override;
    int32_t getInt(int32_t x, int32_t y) const override;
    std::string getSpecifiedWord(int32_t x, int32_t y,
                                 const std::optional<std::string>& expected) const override;
    std::optional<std::string> getWord(int32_t x, int32_t y) const override;
    // Always none.
    jsem::ObjectRef getYLine(int32_t y) const override;
    void packYLines() override;
    // Replaces the rows by the tokenizer's text. A text that ends at a NUL
    // before its last character is refused after the rows before it are
    // kept; with check, rows whose cell count differs from row 0's are too.
    void parseCsv(io::ZuStringTokenizer& tokenizer, const std::optional<std::string>& delimitingChars,
                  const std::optional<std::string>& terminatingChars,
                  const std::optional<std::string>& commentChars, bool check) override;
    double parseDouble(int32_t x, int32_t y) const override;
    int32_t parseInt(int32_t x, int32_t y) const override;
    void printCsv(const Path& path) const override;
    void readCommaSeparatedCsv(const Path& path) override;
    void readCommaSeparatedCsv(const Path& path, bool check) override;
    void readSpaceSeparatedCsv(const Path& path) override;
    void readSpaceSeparatedCsv(const Path& path, bool check) override;
    void setCell(int32_t x, int32_t y, jsem::ObjectRef value) override;
    void setDouble(int32_t x, int32_t y, double d) override;
    void setInt(int32_t x, int32_t y, int32_t i) override;
    std::string toString(char delimiter) const override;
    std::string toString() const override { return toString(','); }
    int32_t xsize() const override { return xsize_; }
    int32_t ysize() const override;

    // The cell value of a token: a 32-bit decimal integer, else a real by the
    // platform's real grammar, else the text.
    static jsem::ObjectRef convertString(const std::string& text);
    static bool includes(const std::optional<std::string>& text, char16_t c);

    // None until a user of the table sets one; comment lines are told from
    // data only while it exists.
    std::shared_ptr<ZuCsvCmtBuffer> cmt;

    const char* serialName() const override { return "zupkg.fund.csv.ZuCsvImpl"; }
    void writeSerial(jsem::SerialWriter& out) const override;
    // Makes the stored first-generation tables known to the serial reader.
    static void registerSerialTypes();

protected:
    // A new empty row, its cells kept compactly.
    virtual std::shared_ptr<oline3::ZuObjLine> newList() const;
    // The row at y, none when absent or beyond the rows.
    oline3::ZuObjLine* row(int32_t y) const;
    void readSerialFields(jsem::SerialReader& in);
    // Compares every row with every later one; the first pair of unequal
    // cell counts is refused.
    void checkCsvFormat() const;

    std::shared_ptr<oline3::ZuObjLine> cellLines;
    int32_t xsize_ = -1;

private:
    void readText(const Path& path, const std::optional<std::string>& terminatingChars, bool check);
    void parseTokens(io::ZuStringTokenizer& tokenizer, const std::optional<std::string>& delimitingChars,
                     const std::optional<std::string>& terminatingChars,
                     const std::optional<std::string>& commentChars, bool check, const std::string& source);
    // The parse of the readers (default sets) straight over the UTF-8 text,
    // with the results of parseTokens.
    void scanText(std::string_view text, bool terminated, bool check, const std::string& source);
    // The end of a parse: a text cut short at a NUL (position in
    // characters, negative for none), then the row check.
    void finishParse(int64_t stoppedAt, bool check, const std::string& source);
    void appendRows(std::string& text, char delimiter, jsem::OutputStream* sink) const;
};

} // namespace zupkg::fund::csv
