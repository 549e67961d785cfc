/*
 * Lines of text become rows of typed cells: the readers call startParse, then hand each line to
 * parseLine, which files it in the comment buffer or as a row in cellLines. Cell lookups and edits
 * find their row through row(y), which gives none for an absent row, and the typed getters decode
 * the cell without boxing it where the row allows that. A view shares cellLines and the comment
 * buffer with its table but keeps its own xsize_. Text output runs through appendRows; storage
 * runs through writeSerial, whose field order readSerialFields has to follow.
 */
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"

#include <algorithm>
#include <typeinfo>

#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Format.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuLineSplitter.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

namespace zupkg::fund::csv2 {

using io::ZuIOMacro;
using jsem::ObjectRef;
using oline3::ZuObjLine;

void ZuCsvComment::append(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text);
}

std::string ZuCsvComment::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock; a reference would be read after the lock is gone.
    return text_;
}

// A line of blanks alone is no comment, and neither is "1 # a", whose first non-blank is not "#".
// For " \t# a" the scan stops at i = 2 and finds it.
bool isCommentLine(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\x0B' ||
                               line[i] == '\f' || line[i] == '\r'))
        ++i;
    return i < line.size() && line[i] == '#';
}

namespace {
// The cast is unchecked, so o must be a non-null row taken from cellLines, not a cell value.
ZuObjLine& asList(const ObjectRef& o) {
    // Rows are lists the table made itself; they are shared only with views.
    return const_cast<ZuObjLine&>(static_cast<const ZuObjLine&>(*o));
}

[[noreturn]] void emptyCell(int32_t x, int32_t y) {
    throw jsem::NullReference("the cell (" + std::to_string(x) + ", " + std::to_string(y) + ") is empty");
}

// The cell must not be none, since its class name goes into the message; callers deal with empty
// cells first.
[[noreturn]] void wrongKind(const ObjectRef& cell, int32_t x, int32_t y, const char* wanted) {
    throw jsem::TypeMismatch("the cell (" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                             cell->className() + ", not " + wanted);
}
} // namespace

ZuCsvImpl::ZuCsvImpl() {
    makeLocal();
}

ZuCsvImpl::ZuCsvImpl(const std::shared_ptr<ZuCsv>& table) {
    makeLocal();
    if (!table) throw jsem::NullReference("a view needs a table");
    // The lists from the first makeLocal are replaced by the shared ones; if the table is of
    // another class, this throws and no view comes into being.
    makeLocal(*table);
}

ZuCsvImpl::ZuCsvImpl(ZuCsv& table) {
    makeLocal();
    makeLocal(table);
}

std::shared_ptr<ZuObjLine> ZuCsvImpl::newList() const {
    return std::make_shared<oline3::ZuCellLine>();
}

std::shared_ptr<ZuObjLine> ZuCsvImpl::newRowList() {
    return std::make_shared<oline3::ZuSimpleObjLine>();
}

void ZuCsvImpl::makeLocal() {
    cellLines = newRowList();
}

void ZuCsvImpl::makeLocal(ZuCsv& table) {
    auto* other = dynamic_cast<ZuCsvImpl*>(&table);
    if (other == nullptr) throw jsem::TypeMismatch(table.className() + " is no ZuCsvImpl");
    // Sharing the list means a cell set through either table shows in both, while a width that
    // grows later is noted just in the table that made the edit.
    cellLines = other->cellLines;
    // When the other table has no buffer yet, nothing is shared here, and each table later makes
    // its own in addCmt.
    comment = other->comment;
    xsize_ = other->xsize_;
}

ZuObjLine* ZuCsvImpl::row(int32_t y) const {
    // Every cell read comes here: the table's own row list is read without
    // taking a reference to the row.
    if (typeid(*cellLines) == typeid(oline3::ZuSimpleObjLine)) {
        // The result is a bare pointer that owns nothing: it is good while the list still holds
        // the row, so do not keep it across an edit that removes or replaces rows.
        const jsem::Object* r = static_cast<const oline3::ZuSimpleObjLine&>(*cellLines).peek(y);
        return r ? const_cast<ZuObjLine*>(static_cast<const ZuObjLine*>(r)) : nullptr;
    }
    ObjectRef r = cellLines->get(y);
    // The reference r ends with this call, so here too the row lives on through the list alone.
    return r ? &asList(r) : nullptr;
}

void ZuCsvImpl::addCmt(const std::optional<std::string>& text) {
    if (!comment) comment = std::make_shared<ZuCsvComment>();
    comment->append(text ? std::string_view(*text) : std::string_view("null"));
}

std::string ZuCsvImpl::commentText() const {
    return comment ? comment->text() : std::string();
}

// --- reading ---

void ZuCsvImpl::startParse() {
    // A fresh list is made instead of emptying the old one, so views that share the old list keep
    // their rows. The width restarts at 0, which is also the result for a text without rows,
    // whereas a new table has -1.
    cellLines = newRowList();
    xsize_ = 0;
}

void ZuCsvImpl::parseLine(std::string_view line, const std::shared_ptr<const jsem::Regex>& cellPattern,
                          jsem::PrintStream* trace) {
    // Empty lines and comment lines take no row number, so y counts kept rows rather than lines of
    // the text.
    if (line.empty()) return;
    if (isCommentLine(line)) {
        std::string text(line);
        // The separator is stored with the line, which lets appendRows put the whole comment text
        // out as it is.
        text += LSEP;
        addCmt(text);
        if (trace != nullptr) trace->println(line);
        return;
    }
    std::shared_ptr<ZuObjLine> cells = newList();
    // The lines given here are checked UTF-8 already.
    ZuIOMacro::parseSeparatedLine(line, cellPattern, trace, *cells);
    // The width is raised before necessaryRow is asked, so a row that an override turns down still
    // counts towards xsize().
    if (cells->size() >= xsize_) xsize_ = cells->size();
    if (necessaryRow(*cells)) cellLines->add(std::move(cells));
}

void ZuCsvImpl::parse(jsem::LineScanner& scanner, const std::shared_ptr<const jsem::Regex>& cellPattern,
                      jsem::PrintStream* trace) {
    // Checked before startParse, so a call without a pattern leaves the present rows alone.
    if (!cellPattern) throw jsem::NullReference("parse needs a cell pattern");
    startParse();
    while (scanner.position() < scanner.text().size())
        parseLine(scanner.nextLine(), cellPattern, trace);
}

void ZuCsvImpl::read(const Path& path, const std::shared_ptr<const jsem::Regex>& cellPattern,
                     jsem::PrintStream* trace) {
    if (!cellPattern) throw jsem::NullReference("read needs a cell pattern");
    std::unique_ptr<jsem::InputStream> in;
    std::string name;
    if (ZuIOMacro::isStandardPath(path)) {
        in = std::make_unique<jsem::FdInputStream>(0, false, "standard input");
        name = "standard input";
    } else {
        in = jsem::FileInputStream::open(*path);
        name = *path;
    }
    // Comes after the open, so if that throws the old rows are still there, and before the
    // reservation below, which must act on the new list.
    startParse();
    // A file of known size holds at most one row in every 16 bytes or so:
    // the row list takes room for that once (address space only, capped),
    // instead of being moved as it grows.
    if (auto* rows = dynamic_cast<oline3::ZuSimpleObjLine*>(cellLines.get()); rows != nullptr)
        if (const std::optional<uint64_t> bytes = in->remainingBytes(); bytes.has_value())
            rows->reserveStorage(static_cast<int32_t>(std::min<uint64_t>(*bytes / 16, uint64_t{1} << 26)));
    io::ZuLineSplitter lines(*in, name);
    std::string_view line;
    while (lines.next(line))
        parseLine(line, cellPattern, trace);
    in->close();
}

void ZuCsvImpl::readCommaSeparatedCsv(const Path& path) {
    read(path, PATTERN_COMMA_SEPARATED, nullptr);
}
void ZuCsvImpl::readCommaSeparatedCsv(const Path& path, jsem::PrintStream* trace) {
    read(path, PATTERN_COMMA_SEPARATED, trace);
}
void ZuCsvImpl::readSpaceSeparatedCsv(const Path& path) {
    read(path, PATTERN_SPACE_SEPARATED, nullptr);
}
void ZuCsvImpl::readSpaceSeparatedCsv(const Path& path, jsem::PrintStream* trace) {
    read(path, PATTERN_SPACE_SEPARATED, trace);
}

// A hook for subclasses: returning false makes parseLine drop the row.
bool ZuCsvImpl::necessaryRow(const ZuObjLine&) {
    return true;
}

// --- queries ---

ObjectRef ZuCsvImpl::get(int32_t x, int32_t y) const {
    ZuObjLine* r = row(y);
    return r != nullptr ? r->get(x) : nullptr;
}

// Tries the compact row first, which needs no object, and falls back to get() for other row kinds
// or when cellAt declines. An absent row or an empty cell leaves v as constructed, which the
// getters treat as kind None.
jsem::CellValue ZuCsvImpl::cellValue(int32_t x, int32_t y, ObjectRef& keep, const char* wanted) const {
    jsem::CellValue v;
    ZuObjLine* r = row(y);
    if (r == nullptr) return v;
    if (auto* cells = oline3::ZuCellLine::of(r); cells != nullptr && cells->cellAt(x, v)) return v;
    keep = get(x, y);
    if (keep && !jsem::unboxCell(*keep, v)) wrongKind(keep, x, y, wanted);
    return v;
}

bool ZuCsvImpl::getBoolean(int32_t x, int32_t y) const {
    ObjectRef keep;
    const jsem::CellValue v = cellValue(x, y, keep, "a truth value");
    // None is tested before the kind, so an empty cell raises NullReference and a filled one of
    // the wrong kind TypeMismatch. The boxing in the next step serves just the error message.
    if (v.kind == jsem::CellKind::None) emptyCell(x, y);
    if (v.kind != jsem::CellKind::Boolean) wrongKind(jsem::boxCell(v), x, y, "a truth value");
    return v.integer != 0;
}

double ZuCsvImpl::getDouble(int32_t x, int32_t y) const {
    ObjectRef keep;
    const jsem::CellValue v = cellValue(x, y, keep, "a number");
    if (v.kind == jsem::CellKind::None) emptyCell(x, y);
    double value;
    if (!v.asReal(value)) wrongKind(jsem::boxCell(v), x, y, "a number");
    return value;
}

const oline3::ZuCellLine* ZuCsvImpl::cellRow(int32_t y) const {
    return oline3::ZuCellLine::of(row(y));
}

// Walks the same two steps as cellValue but cannot call it, because cellValue throws on an object
// of no cell kind where this has to answer false.
bool ZuCsvImpl::getReal(int32_t x, int32_t y, double& value) const {
    ObjectRef keep;
    jsem::CellValue v;
    ZuObjLine* r = row(y);
    if (r == nullptr) return false;
    auto* cells = oline3::ZuCellLine::of(r);
    if (cells == nullptr || !cells->cellAt(x, v)) {
        keep = get(x, y);
        if (!keep || !jsem::unboxCell(*keep, v)) return false;
    }
    return v.asReal(value);
}

int32_t ZuCsvImpl::getInt(int32_t x, int32_t y) const {
    ObjectRef keep;
    const jsem::CellValue v = cellValue(x, y, keep, "a number");
    if (v.kind == jsem::CellKind::None) emptyCell(x, y);
    int32_t value;
    if (!v.asInt32(value)) wrongKind(jsem::boxCell(v), x, y, "a number");
    return value;
}

std::optional<std::string> ZuCsvImpl::getString(int32_t x, int32_t y) const {
    ObjectRef keep;
    const jsem::CellValue v = cellValue(x, y, keep, "a text");
    if (v.kind == jsem::CellKind::None) return std::nullopt;
    if (v.kind != jsem::CellKind::Text) wrongKind(jsem::boxCell(v), x, y, "a text");
    // v.text may point into keep or into the row itself, so the text is copied before keep goes
    // out of scope.
    return std::string(v.text);
}

std::optional<std::string> ZuCsvImpl::getSpecifiedString(int32_t x, int32_t y,
                                                         const std::optional<std::string>& expected) const {
    // getString runs first, so a cell that holds a number raises TypeMismatch before any
    // comparison with expected.
    return ZuIOMacro::checkSpecifiedToken(getString(x, y), expected);
}

void ZuCsvImpl::getYLine(int32_t) const {
    throw jsem::UnsupportedOperation("getYLine is not supported");
}

int32_t ZuCsvImpl::xsize(int32_t y) const {
    ZuObjLine* r = row(y);
    // Unlike get(), which gives none for an absent row, the width of one row has no such answer
    // and is refused.
    if (r == nullptr) throw jsem::NullReference("row " + std::to_string(y) + " is absent");
    return r->size();
}

int32_t ZuCsvImpl::ysize() const {
    return cellLines->size();
}

// --- editing ---

ObjectRef ZuCsvImpl::set(int32_t x, int32_t y, ObjectRef value) {
    // Refused before anything changes, so a negative index leaves rows and width as they were.
    if (x < 0 || y < 0)
        throw jsem::IndexError("Index out of range: (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    if (ZuObjLine* r = row(y)) {
        // The width is one more than the highest column set: setting x = 4 in a table of width 3
        // makes it 5.
        if (x >= xsize_) xsize_ = x + 1;
        return r->set(x, std::move(value));
    }
    // No row stands at y, so one is made and filled before it enters the list; the result is none
    // because there was no earlier value.
    std::shared_ptr<ZuObjLine> cells = newList();
    cells->set(x, std::move(value));
    cellLines->set(y, cells);
    if (x >= xsize_) xsize_ = x + 1;
    return nullptr;
}

ObjectRef ZuCsvImpl::setBoolean(int32_t x, int32_t y, bool b) {
    return set(x, y, jsem::box(b));
}
ObjectRef ZuCsvImpl::setDouble(int32_t x, int32_t y, double d) {
    return set(x, y, jsem::box(d));
}
ObjectRef ZuCsvImpl::setFloat(int32_t x, int32_t y, float f) {
    return set(x, y, jsem::box(f));
}
ObjectRef ZuCsvImpl::setInt(int32_t x, int32_t y, int32_t i) {
    return set(x, y, jsem::box(i));
}
ObjectRef ZuCsvImpl::setString(int32_t x, int32_t y, const std::optional<std::string>& text) {
    // A missing text empties the cell, whereas "" is stored as a text.
    return set(x, y, text ? jsem::box(*text) : nullptr);
}

void ZuCsvImpl::addYLine(int32_t y) {
    cellLines->add(y, newList());
}

void ZuCsvImpl::delYLine(int32_t y) {
    // xsize_ is not recomputed, even when the widest row is the one removed.
    cellLines->remove(y);
}

void ZuCsvImpl::addXLine(int32_t x) {
    for (int32_t y = 0; y < cellLines->size(); ++y) {
        ZuObjLine* r = row(y);
        // Absent and empty rows are passed over and do not gain a cell.
        if (r == nullptr || r->size() == 0) continue;
        r->add(x, nullptr);
        if (r->size() > xsize_) xsize_ = r->size();
    }
}

void ZuCsvImpl::packYLines() {
    cellLines->pack();
    cellLines->trim();
}

// --- writing ---

void ZuCsvImpl::appendCell(std::string& out, const ObjectRef& cell,
                           const std::optional<std::string>& doubleFormat) const {
    if (!cell) {
        out += ZuIOMacro::EMPTY_CHAR;
        return;
    }
    if (doubleFormat) {
        // The format applies to 64-bit reals alone; integers and 32-bit reals go out by toString.
        // With "%1.5g", 3.14159265 is written as 3.1416, so print and toString lose digits that
        // writeObject does not pass through a format.
        if (auto d = dynamic_cast<const jsem::Double*>(cell.get())) {
            out += jsem::format(*doubleFormat, d->value());
            return;
        }
    }
    out += cell->toString();
}

void ZuCsvImpl::appendRows(std::string& text, const std::string& delimiter,
                           const std::optional<std::string>& doubleFormat, jsem::OutputStream* sink) const {
    constexpr size_t kPiece = 1 << 20;
    // Comment lines come out ahead of the rows, wherever they stood in the text that was read.
    if (comment) text += comment->text();
    for (int32_t y = 0; y < ysize(); ++y) {
        ZuObjLine* r = row(y);
        // An absent row writes no line at all: with rows 0 and 2 filled and row 1 absent, two
        // lines come out, and reading them back gives rows 0 and 1.
        if (r == nullptr) continue;
        for (int32_t x = 0; x < r->size(); ++x) {
            if (x > 0) text += delimiter;
            appendCell(text, get(x, y), doubleFormat);
        }
        text += LSEP;
        // Tested once per row, so a piece can pass 1 MiB by up to the length of a row. Without a
        // sink everything stays in text.
        if (sink != nullptr && text.size() >= kPiece) {
            sink->write(text.data(), text.size());
            text.clear();
        }
    }
}

std::string& ZuCsvImpl::toAppendable(std::string& out, const std::string& delimiter,
                                     const std::optional<std::string>& doubleFormat) const {
    appendRows(out, delimiter, doubleFormat, nullptr);
    return out;
}

void ZuCsvImpl::toAppendable(jsem::OutputStream& out, const std::string& delimiter,
                             const std::optional<std::string>& doubleFormat) const {
    // Written in pieces, so a large table never stands whole in memory as text.
    std::string text;
    appendRows(text, delimiter, doubleFormat, &out);
    // Hands over what is left after the last full piece, which for a small table is the whole
    // text.
    out.write(text.data(), text.size());
}

void ZuCsvImpl::print(const Path& path) const {
    if (ZuIOMacro::isStandardPath(path)) {
        jsem::BufferedOutputStream out(std::make_unique<jsem::FdOutputStream>(1, false, "standard output"),
                                       1 << 20);
        toAppendable(out, DEFAULT_DELIMITER, DEFAULT_FORMAT_DOUBLE);
        out.flush();
        return;
    }
    jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(*path), 1 << 20);
    toAppendable(out, DEFAULT_DELIMITER, DEFAULT_FORMAT_DOUBLE);
    out.flush();
    // Reached when all rows are written and flushed; an exception before this leaves without the
    // explicit close.
    out.close();
}

std::string ZuCsvImpl::toString() const {
    std::string out;
    // toAppendable returns a reference to the local out, and the by-value return type copies the
    // text before out is destroyed.
    return toAppendable(out, DEFAULT_DELIMITER, DEFAULT_FORMAT_DOUBLE);
}

// --- storage ---

// Serial form: the width, the comment text (or none), the row count, then
// each row as none or its cell count and cells.
void ZuCsvImpl::writeSerial(jsem::SerialWriter& out) const {
    out.data().writeInt(xsize_);
    out.writeValue(comment ? jsem::box(comment->text()) : nullptr);
    int32_t rows = ysize();
    out.data().writeInt(rows);
    for (int32_t y = 0; y < rows; ++y) {
        ZuObjLine* r = row(y);
        if (r == nullptr) {
            // -1 marks an absent row, which keeps it apart from an empty row, stored as 0.
            out.data().writeInt(-1);
            continue;
        }
        out.data().writeInt(r->size());
        for (int32_t x = 0; x < r->size(); ++x)
            out.writeValue(r->get(x));
    }
}

void ZuCsvImpl::readSerialFields(jsem::SerialReader& in) {
    int32_t width = in.data().readInt();
    ObjectRef text = in.readValue();
    auto rows = static_cast<int32_t>(in.readCount());
    cellLines = newRowList();
    for (int32_t y = 0; y < rows; ++y) {
        int32_t n = in.data().readInt();
        if (n < -1) throw jsem::CorruptStream("invalid cell count " + std::to_string(n));
        if (n < 0) {
            // Extends the list to cover row y without putting a row there, so the absent row stays
            // absent.
            cellLines->setSize(y + 1);
            continue;
        }
        std::shared_ptr<ZuObjLine> cells = newList();
        for (int32_t x = 0; x < n; ++x)
            cells->set(x, in.readValue());
        // Fixes the count at n, whatever the setting of trailing empty cells did to the size.
        cells->setSize(n);
        cellLines->set(y, cells);
    }
    cellLines->setSize(rows);
    // The stored width is taken over as it is, not worked out from the rows, since the two may
    // differ.
    xsize_ = width;
    // Drops this table's hold on its buffer instead of clearing it, so a view sharing the old one
    // keeps its text.
    comment.reset();
    if (text) addCmt(jsem::as<jsem::String>(text).value());
}

void ZuCsvImpl::registerSerialTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // This name has to equal serialName(), by which a stored table is matched to its factory.
        jsem::registerSerialType("zupkg.fund.csv2.ZuCsvImpl", [](jsem::SerialReader& in) {
            auto table = std::make_shared<ZuCsvImpl>();
            table->readSerialFields(in);
            return ObjectRef(table);
        });
    });
}

void ZuCsvImpl::writeObject(const Path& path) const {
    // The table is only borrowed for the write.
    ObjectRef self(static_cast<const jsem::Object*>(this), [](const jsem::Object*) {});
    // self has a deleter that does nothing, so it must not be kept beyond this call.
    ZuIOMacro::writeGZippedSerializedObject(self, path);
}

std::shared_ptr<ZuCsv> ZuCsvImpl::readObject(const Path& path) {
    // Must come before the read, which needs the factory to build the table.
    registerSerialTypes();
    ObjectRef o = ZuIOMacro::readGZippedSerializedObject(path);
    // The cast gives none both for a missing object and for one of another class, so the message
    // below has to allow for o being none.
    auto table = std::dynamic_pointer_cast<const ZuCsv>(o);
    if (!table) throw jsem::TypeMismatch((o ? o->className() : std::string("none")) + " is no CSV table");
    return std::const_pointer_cast<ZuCsv>(table);
}

} // namespace zupkg::fund::csv2
