// The one implementation of the CSV table.
#pragma once

#include <mutex>

#include "jsem/Cell.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/csv2/ZuCsv.hpp"

namespace zupkg::fund::oline3 {
class ZuCellLine;
}

namespace zupkg::fund::csv2 {

// The comment lines read so far; shared by a table and the views made of it
// while it exists, and locked for each append and each read of its text.
class ZuCsvComment {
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
    // A view of another table: its row list and comment buffer are shared,
    // its width copied.
    explicit ZuCsvImpl(const std::shared_ptr<ZuCsv>& table);
    explicit ZuCsvImpl(ZuCsv& table);

    void addCmt(const std::optional<std::string>& text);
    void addXLine(int32_t x) override;
    void addYLine(int32_t y) override;
    void delYLine(int32_t y) override;
    jsem::ObjectRef get(int32_t x, int32_t y) const override;
    bool getBoolean(int32_t x, int32_t y) const override;
    double getDouble(int32_t x, int32_t y) const override;
    int32_t getInt(int32_t x, int32_t y) const override;
    std::optional<std::string> getSpecifiedString(int32_t x, int32_t y,
                                                  const std::optional<std::string>& expected) const override;
    std::optional<std::string> getString(int32_t x, int32_t y) const override;
    bool getReal(int32_t x, int32_t y, double& value) const override;
    // The row at y when it keeps its cells compactly (every row this table
    // reads does), none otherwise: a reader of many rows takes their cells in
    // place from it instead of asking cell by cell.
    const oline3::ZuCellLine* cellRow(int32_t y) const;
    [[noreturn]] virtual void getYLine(int32_t y) const;
    bool necessaryRow(const oline3::ZuObjLine& row) override;
    void packYLines() override;
    void parse(jsem::LineScanner& scanner, const std::shared_ptr<const jsem::Regex>& cellPattern,
               jsem::PrintStream* trace) override;
    void print(const Path& path) const override;
    virtual void read(const Path& path, const std::shared_ptr<const jsem::Regex>& cellPattern,
                      jsem::PrintStream* trace);
    void readCommaSeparatedCsv(const Path& path) override;
    void readCommaSeparatedCsv(const Path& path, jsem::PrintStream* trace) override;
    void readSpaceSeparatedCsv(const Path& path) override;
    void readSpaceSeparatedCsv(const Path& path, jsem::PrintStream* trace) override;
    jsem::ObjectRef set(int32_t x, int32_t y, jsem::ObjectRef value) override;
    jsem::ObjectRef setBoolean(int32_t x, int32_t y, bool b) override;
    jsem::ObjectRef setDouble(int32_t x, int32_t y, double d) override;
    jsem::ObjectRef setFloat(int32_t x, int32_t y, float f) override;
    jsem::ObjectRef setInt(int32_t x, int32_t y, int32_t i) override;
    jsem::ObjectRef setString(int32_t x, int32_t y, const std::optional<std::string>& text) override;
    std::string& toAppendable(std::string& out, const std::string& delimiter,
                              const std::optional<std::string>& doubleFormat) const override;
    // The same into a byte stream, written in pieces.
    void toAppendable(jsem::OutputStream& out, const std::string& delimiter,
                      const std::optional<std::string>& doubleFormat) const;
    void writeObject(const Path& path) const override;
    int32_t xsize() const override { return xsize_; }
    int32_t xsize(int32_t y) const override;
    int32_t ysize() const override;
    std::string toString() const override;

    // Reads one stored table; an object of another kind is a type mismatch.
    static std::shared_ptr<ZuCsv> readObject(const Path& path);

    // The comment lines, "" when there are none.
    std::string commentText() const;
    std::shared_ptr<ZuCsvComment> comment;

    const char* serialName() const override { return "zupkg.fund.csv2.ZuCsvImpl"; }
    void writeSerial(jsem::SerialWriter& out) const override;
    // Makes the stored table kinds known to the serial reader; idempotent.
    static void registerSerialTypes();

protected:
    // A new empty row: its cells are kept compactly.
    virtual std::shared_ptr<oline3::ZuObjLine> newList() const;
    // A new empty list of rows.
    static std::shared_ptr<oline3::ZuObjLine> newRowList();
    void makeLocal();
    void makeLocal(ZuCsv& table);
    // The row at y, none when absent or beyond the rows.
    oline3::ZuObjLine* row(int32_t y) const;
    // Reads the fields written by writeSerial into this table.
    void readSerialFields(jsem::SerialReader& in);

    std::shared_ptr<oline3::ZuObjLine> cellLines;
    int32_t xsize_ = -1;

private:
    // Cell (x, y) without boxing it; an object of no cell kind is a type
    // mismatch naming `wanted`. keep holds what a text may point into.
    jsem::CellValue cellValue(int32_t x, int32_t y, jsem::ObjectRef& keep, const char* wanted) const;
    void parseLine(std::string_view line, const std::shared_ptr<const jsem::Regex>& cellPattern,
                   jsem::PrintStream* trace);
    void startParse();
    // The comment text and the rows, appended to text; with a sink, text is
    // handed to it whenever it grows past a piece.
    void appendRows(std::string& text, const std::string& delimiter,
                    const std::optional<std::string>& doubleFormat, jsem::OutputStream* sink) const;
    void appendCell(std::string& out, const jsem::ObjectRef& cell,
                    const std::optional<std::string>& doubleFormat) const;
};

// Whether a line is a comment line: blanks (space, tab, LF, VT, FF, CR), "#", anything.
bool isCommentLine(std::string_view line);

} // namespace zupkg::fund::csv2
