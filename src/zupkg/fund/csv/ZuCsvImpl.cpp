/*
 * Holds a table as a list of rows in cellLines plus a width, xsize_, that output is padded to.
 * Text gets in by two routes with the same row rules: files are read whole and cut by scanText,
 * while parseCsv goes through parseTokens and a tokenizer. Both replace the rows and end in
 * finishParse, which reports an early stop and, if asked, unequal rows. Output goes through
 * appendRows for strings and files alike. Absent rows and empty cells are legal states, so the
 * pointer from row has to be tested before use.
 */
#include "zupkg/fund/csv/ZuCsvImpl.hpp"

#include <limits>

#include "jsem/BufferedStream.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/ReplacingFile.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"

namespace zupkg::fund::csv {

using jsem::CellKind;
using jsem::CellValue;
using jsem::ObjectRef;
using oline3::ZuObjLine;

void ZuCsvCmtBuffer::append(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text);
}

std::string ZuCsvCmtBuffer::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

namespace {

// The value of a token without a boxed object; a text points into token.
CellValue convertCell(std::string_view token) {
    // The order matters: parseDouble would accept 12 as well, so integers are tried first. 12
    // becomes an Integer, 1.5 a Double, 3000000000 lies past the 32-bit limit and becomes a
    // Double, and abc stays text.
    if (auto i = jsem::parseDecimal(token, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max()))
        return CellValue::ofInteger(CellKind::Integer, *i);
    if (auto d = jsem::parseDouble(token)) return CellValue::ofDouble(*d);
    return CellValue::ofText(token);
}

// Writes a cell without boxing it when the row is a ZuCellLine. Where that row cannot give the
// value, or the row is of another class, the boxed object is asked for its text; an empty cell
// adds nothing.
void appendCellText(std::string& out, const ZuObjLine& row, int32_t x) {
    CellValue v;
    const auto* cells = oline3::ZuCellLine::of(&row);
    if (cells == nullptr || !cells->cellAt(x, v)) {
        ObjectRef o = row.get(x);
        if (o) out += o->toString();
        return;
    }
    switch (v.kind) {
    case CellKind::None:
        break;
    case CellKind::Boolean:
        out += v.integer != 0 ? "true" : "false";
        break;
    case CellKind::Float:
        // Narrowed back first: the float 0.1 held as a double is 0.10000000149011612, and the
        // double form of numberText would get those digits.
        out += jsem::numberText(static_cast<float>(v.real));
        break;
    case CellKind::Double:
        out += jsem::numberText(v.real);
        break;
    case CellKind::Text:
        out += v.text;
        break;
    default:
        out += std::to_string(v.integer);
        break;
    }
}

// Exists for its side effect: the serial type is registered during static initialisation, so
// reading a stored table does not depend on a ZuCsvImpl having been constructed before.
const bool registered = (ZuCsvImpl::registerSerialTypes(), true);

} // namespace

ZuCsvImpl::ZuCsvImpl() : cellLines(std::make_shared<oline3::ZuSimpleObjLine>()) {
    (void)registered;
}

// setCell, addYLine and readSerialFields get their rows here. The scanners create ZuCellLine
// themselves, because they append unboxed CellValue cells.
std::shared_ptr<ZuObjLine> ZuCsvImpl::newList() const {
    return std::make_shared<oline3::ZuCellLine>();
}

ZuObjLine* ZuCsvImpl::row(int32_t y) const {
    // Gives null for an absent row, which callers have to test. The const_cast lets const and
    // editing methods share this lookup.
    ObjectRef r = cellLines->get(y);
    // The row list holds the rows, so the pointer stays good while it does.
    return const_cast<ZuObjLine*>(dynamic_cast<const ZuObjLine*>(r.get()));
}

bool ZuCsvImpl::includes(const std::optional<std::string>& text, char16_t c) {
    return io::ZuStringTokenizerImpl::includes(text, c);
}

ObjectRef ZuCsvImpl::convertString(const std::string& text) {
    return jsem::boxCell(convertCell(text));
}

// --- queries ---

ObjectRef ZuCsvImpl::getCell(int32_t x, int32_t y) const {
    ZuObjLine* r = row(y);
    return r == nullptr ? nullptr : r->get(x);
}

int32_t ZuCsvImpl::getInt(int32_t x, int32_t y) const {
    return jsem::as<jsem::Integer>(getCell(x, y)).value();
}

double ZuCsvImpl::getDouble(int32_t x, int32_t y) const {
    return jsem::as<jsem::Double>(getCell(x, y)).value();
}

std::optional<std::string> ZuCsvImpl::getWord(int32_t x, int32_t y) const {
    ObjectRef c = getCell(x, y);
    if (!c) return std::nullopt;
    return jsem::as<jsem::String>(c).value();
}

std::string ZuCsvImpl::getSpecifiedWord(int32_t x, int32_t y,
                                        const std::optional<std::string>& expected) const {
    return io::ZuIOMacro::checkSpecifiedToken(getWord(x, y), expected);
}

ObjectRef ZuCsvImpl::getYLine(int32_t) const {
    return nullptr;
}

int32_t ZuCsvImpl::parseInt(int32_t x, int32_t y) const {
    // Works on text cells, as getWord asks for a String. An empty cell is a NumberFormatError
    // here, whereas parseDouble raises a null failure for it.
    std::optional<std::string> w = getWord(x, y);
    if (!w) throw jsem::NumberFormatError("Cannot parse null string: null");
    return jsem::parseIntOrThrow(*w);
}

double ZuCsvImpl::parseDouble(int32_t x, int32_t y) const {
    std::optional<std::string> w = getWord(x, y);
    if (!w) jsem::raiseNull("word to parse");
    return jsem::parseDoubleOrThrow(*w);
}

int32_t ZuCsvImpl::ysize() const {
    return cellLines->size();
}

// --- editing ---

void ZuCsvImpl::setCell(int32_t x, int32_t y, ObjectRef value) {
    ZuObjLine* r = row(y);
    if (r == nullptr) {
        auto fresh = newList();
        r = fresh.get();
        cellLines->set(y, std::move(fresh));
    }
    r->set(x, std::move(value));
    // The width can grow here but not shrink: setting x = 4 in a table of width 3 makes it 5, even
    // for a null value.
    if (x >= xsize_) xsize_ = x + 1;
}

void ZuCsvImpl::setInt(int32_t x, int32_t y, int32_t i) {
    setCell(x, y, jsem::box(i));
}

void ZuCsvImpl::setDouble(int32_t x, int32_t y, double d) {
    setCell(x, y, jsem::box(d));
}

void ZuCsvImpl::addXLine(int32_t x) {
    // Every row of the list, whatever a derived table counts as its rows.
    for (int32_t y = 0; y < cellLines->size(); ++y) {
        ZuObjLine* r = row(y);
        // Absent and empty rows stay as they are; output pads them to the table width anyway.
        if (r == nullptr || r->size() < 1) continue;
        // Inserts an empty cell, so cells from x on move right; a full row of width 3 becomes 4
        // long and takes xsize_ with it.
        r->add(x, nullptr);
        if (r->size() > xsize_) xsize_ = r->size();
    }
}

void ZuCsvImpl::addYLine(int32_t y) {
    cellLines->add(y, newList());
}

void ZuCsvImpl::delYLine(int32_t y) {
    // xsize_ keeps its value, so the rows left are still padded to the old width.
    cellLines->remove(y);
}

void ZuCsvImpl::packYLines() {
    cellLines->pack();
    cellLines->trim();
}

// --- reading ---

void ZuCsvImpl::readCommaSeparatedCsv(const Path& path) {
    readCommaSeparatedCsv(path, true);
}
void ZuCsvImpl::readCommaSeparatedCsv(const Path& path, bool check) {
    readText(path, DFLT_CELL_TERMINATING_CHARS, check);
}
void ZuCsvImpl::readSpaceSeparatedCsv(const Path& path) {
    readSpaceSeparatedCsv(path, true);
}
void ZuCsvImpl::readSpaceSeparatedCsv(const Path& path, bool check) {
    // An absent terminator set, as opposed to an empty one, makes each token take the next column;
    // commas then merely separate, as spaces do.
    readText(path, std::nullopt, check);
}

void ZuCsvImpl::readText(const Path& path, const std::optional<std::string>& terminatingChars, bool check) {
    // The input is read whole before scanText replaces the rows, so a failure to open or read it
    // also leaves the table as it was.
    const bool standard = io::ZuIOMacro::isStandardPath(path);
    const std::string name = standard ? std::string("standard input") : *path;
    std::unique_ptr<jsem::InputStream> in;
    if (standard)
        in = std::make_unique<jsem::FdInputStream>(0, false, "standard input");
    else
        in = jsem::FileInputStream::open(*path);
    std::string bytes;
    constexpr size_t kPiece = 1 << 20;
    for (;;) {
        const size_t have = bytes.size();
        bytes.resize(have + kPiece);
        const size_t n = in->read(bytes.data() + have, kPiece);
        bytes.resize(have + n);
        if (n == 0) break;
    }
    in->close();
    // Bytes that are no text would change the cells silently: refused,
    // before the rows change.
    if (!jsem::isValidUtf8(bytes)) {
        try {
            jsem::decodeUtf8(bytes, true);
        } catch (const jsem::IOError& e) {
            throw jsem::IOError(name + ": " + e.message().value_or("undecodable text"));
        }
    }
    // The cells are views into bytes while scanning, so bytes has to live until scanText returns.
    scanText(bytes, terminatingChars.has_value(), check, name);
}

// Cuts text into rows in one pass, one turn of the outer loop per line. j is the current column,
// lastSet the highest column holding a token, and produced tells whether the line has given
// anything, so a blank line or one of spaces makes no row. With terminated, a comma moves to the
// next column; without it, each token does.
void ZuCsvImpl::scanText(std::string_view text, bool terminated, bool check, const std::string& source) {
    cellLines = std::make_shared<oline3::ZuSimpleObjLine>();
    xsize_ = 0;
    // The delimiters ", \t" + "," + LSEP are all ASCII, and no byte of a
    // longer UTF-8 sequence is ASCII, so bytes can be tested one by one.
    auto isDelimiter = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n'; };
    const size_t n = text.size();
    std::vector<std::string_view> cells;
    std::vector<char> present;
    int64_t stoppedAt = -1;
    size_t pos = 0;
    while (pos < n) {
        if (text[pos] == '\0') {
            stoppedAt = static_cast<int64_t>(jsem::unitIndexOfByte(text, pos));
            break;
        }
        // Tested at the start of a line, so a # further in is part of a cell. Without a comment
        // buffer such lines are cut into cells like others.
        if (cmt && text[pos] == '#') {
            // The line as the tokenizer gives it: up to and with its LF; a
            // NUL ends it (and then the text).
            size_t end = pos;
            while (end < n && text[end] != '\n' && text[end] != '\0')
                ++end;
            if (end < n && text[end] == '\n') ++end;
            cmt->append(text.substr(pos, end - pos));
            pos = end;
            continue;
        }
        int32_t j = 0, lastSet = -1;
        bool produced = false;
        // Clearing the flags is enough: old views stay in cells, but storeRow reads a view only
        // where its flag is set.
        std::fill(present.begin(), present.end(), 0);
        auto storeRow = [&](int32_t width) {
            auto r = std::make_shared<oline3::ZuCellLine>();
            for (int32_t k = 0; k < width; ++k) {
                // The width can pass the end of present: for a first line of 1,, the width is 3
                // while present has one entry, so columns 1 and 2 come out empty.
                const bool has = k < static_cast<int32_t>(present.size()) && present[static_cast<size_t>(k)];
                r->append(has ? convertCell(cells[static_cast<size_t>(k)]) : CellValue::none());
            }
            if (width > xsize_) xsize_ = width;
            cellLines->add(std::move(r));
        };
        bool lineEnded = false;
        while (!lineEnded) {
            // Delimiters: a terminator counts a column, LF ends the line.
            while (pos < n && isDelimiter(text[pos])) {
                const char c = text[pos++];
                if (c == '\n') {
                    // A terminator before the LF opens one more column: 1,2, gives width 3 with an
                    // empty last cell. Without terminators 1 2 leaves j at 2 and lastSet at 1, so
                    // the width is 2.
                    if (produced) storeRow(terminated ? j + 1 : lastSet + 1);
                    lineEnded = true;
                    break;
                }
                if (terminated && c == ',') {
                    ++j;
                    produced = true;
                }
            }
            if (lineEnded) break;
            // With no LF to close the line, a last empty cell is dropped: 1,2, at the end of the
            // text gives width 2, and a lone comma gives no row.
            if (pos >= n || text[pos] == '\0') {
                // The text ends within the line.
                if (produced && lastSet >= 0) storeRow(lastSet + 1);
                if (pos < n) stoppedAt = static_cast<int64_t>(jsem::unitIndexOfByte(text, pos));
                pos = n;
                break;
            }
            const size_t start = pos;
            while (pos < n && text[pos] != '\0' && !isDelimiter(text[pos]))
                ++pos;
            if (static_cast<int32_t>(cells.size()) <= j) {
                cells.resize(static_cast<size_t>(j) + 1);
                present.resize(static_cast<size_t>(j) + 1, 0);
            }
            // With terminators, a later token in the same column replaces the earlier one: a b,c
            // yields the cells b and c.
            cells[static_cast<size_t>(j)] = text.substr(start, pos - start);
            present[static_cast<size_t>(j)] = 1;
            if (j > lastSet) lastSet = j;
            if (!terminated) ++j;
            produced = true;
        }
        if (stoppedAt >= 0) break;
    }
    finishParse(stoppedAt, check, source);
}

void ZuCsvImpl::parseCsv(io::ZuStringTokenizer& tokenizer, const std::optional<std::string>& delimitingChars,
                         const std::optional<std::string>& terminatingChars,
                         const std::optional<std::string>& commentChars, bool check) {
    parseTokens(tokenizer, delimitingChars, terminatingChars, commentChars, check, "the text");
}

// Applies the row rules of scanText to a tokenizer with delimiters chosen by the caller. Each line
// is fetched once to see whether it is a comment; if not, it is pushed back and cut into tokens.
void ZuCsvImpl::parseTokens(io::ZuStringTokenizer& tokenizer,
                            const std::optional<std::string>& delimitingChars,
                            const std::optional<std::string>& terminatingChars,
                            const std::optional<std::string>& commentChars, bool check,
                            const std::string& source) {
    cellLines = std::make_shared<oline3::ZuSimpleObjLine>();
    xsize_ = 0;
    const std::string t = terminatingChars.value_or(std::string());
    // The terminators and LF go into both sets: they have to cut tokens, and they have to come
    // back as tokens themselves, since the loop counts columns by the one and ends rows by the
    // other.
    const std::optional<std::string> delimiters = delimitingChars.value_or(std::string()) + t + LSEP;
    const std::optional<std::string> ownTokens = t + LSEP;
    const bool terminated = terminatingChars.has_value();

    // The last token of each column of the current line; reused line to line.
    std::vector<std::string> texts;
    std::vector<char> present;
    int32_t j = 0;
    int32_t lastSet = -1;
    bool produced = false;
    auto startLine = [&] {
        j = 0;
        lastSet = -1;
        produced = false;
        std::fill(present.begin(), present.end(), 0);
    };
    // The row of the line: width cells, the missing ones empty.
    auto storeRow = [&](int32_t width) {
        auto r = std::make_shared<oline3::ZuCellLine>();
        for (int32_t k = 0; k < width; ++k) {
            const bool has = k < static_cast<int32_t>(present.size()) && present[static_cast<size_t>(k)];
            r->append(has ? convertCell(texts[static_cast<size_t>(k)]) : CellValue::none());
        }
        if (width > xsize_) xsize_ = width;
        cellLines->add(std::move(r));
    };

    // Reads stop at the end of the text before the tokenizer reads past it,
    // which it would report as an index failure on every whole read.
    for (;;) {
        if (!tokenizer.hasMoreTokens()) break;
        std::optional<std::string> line = tokenizer.nextLine();
        if (!line) break;
        // commentChars is matched as a whole prefix, so with two characters in it a line has to
        // begin with both.
        if (cmt && commentChars && !commentChars->empty() && line->rfind(*commentChars, 0) == 0) {
            cmt->append(*line);
            continue;
        }
        tokenizer.pushBack();
        startLine();
        bool ended = false;
        for (;;) {
            std::optional<std::string> token;
            if (tokenizer.hasMoreTokens()) token = tokenizer.nextToken(delimiters, ownTokens);
            if (!token || token->empty()) {
                // The text has ended within the line: the cells set so far
                // are the row, without a last empty cell.
                if (produced && lastSet >= 0) storeRow(lastSet + 1);
                ended = true;
                break;
            }
            if (tokenizer.isLineSeparator(token)) {
                if (produced) storeRow(terminated ? j + 1 : lastSet + 1);
                break;
            }
            if (terminated && t.find((*token)[0]) != std::string::npos && token->size() == 1) {
                ++j;
                produced = true;
                continue;
            }
            if (static_cast<int32_t>(texts.size()) <= j) {
                texts.resize(static_cast<size_t>(j) + 1);
                present.resize(static_cast<size_t>(j) + 1, 0);
            }
            texts[static_cast<size_t>(j)] = std::move(*token);
            present[static_cast<size_t>(j)] = 1;
            if (j > lastSet) lastSet = j;
            if (!terminated) ++j;
            produced = true;
        }
        if (ended) break;
    }

    // A NUL inside the text stops the tokenizer early; the rows after it
    // would be lost without a word.
    int64_t stoppedAt = -1;
    if (tokenizer.hasMoreTokens()) {
        auto* impl = dynamic_cast<io::ZuStringTokenizerImpl*>(&tokenizer);
        // Another tokenizer class has no position to ask for here; the largest value stands for an
        // unknown place, and finishParse then leaves it out of the message.
        stoppedAt = impl != nullptr ? impl->position() : std::numeric_limits<int64_t>::max();
    }
    finishParse(stoppedAt, check, source);
}

void ZuCsvImpl::finishParse(int64_t stoppedAt, bool check, const std::string& source) {
    // A negative stoppedAt means no early stop was found. On a failure the rows read so far stay
    // in the table.
    if (stoppedAt >= 0) {
        const std::string where = stoppedAt == std::numeric_limits<int64_t>::max()
                                      ? std::string()
                                      : " at character " + std::to_string(stoppedAt);
        throw ZuInvalidCsvFormatException(source + ": the text ends" + where +
                                          ", a NUL character, before its end; " +
                                          std::to_string(cellLines->size()) + " rows were read");
    }
    if (!check) return;
    // Every row of the list is compared, whatever a derived table counts.
    const int32_t rows = cellLines->size();
    if (rows == 0) return;
    ZuObjLine* first = row(0);
    // Row 0 sets the expected count, with an absent row 0 counting as 0 cells, and later absent
    // rows are passed over. Row sizes 3, 3, 2 fail at row 2.
    const int32_t n = first == nullptr ? 0 : first->size();
    for (int32_t r = 1; r < rows; ++r) {
        ZuObjLine* other = row(r);
        if (other != nullptr && other->size() != n)
            throw ZuInvalidCsvFormatException("0行目のカラム数と" + std::to_string(r) +
                                              "行目のカラム数が一致しません");
    }
}

// Compares each present row with the present rows after it, so the work grows with the square of
// the row count: 1000 rows of equal length take 499500 comparisons. The first unequal pair is
// reported.
void ZuCsvImpl::checkCsvFormat() const {
    const int32_t rows = cellLines->size();
    debug::ZuProgressBar bar(rows, std::string("Csv: format checking"), 30);
    for (int32_t i = 0; i < rows; ++i) {
        bar.inc();
        ZuObjLine* a = row(i);
        if (a == nullptr) continue;
        for (int32_t j = i + 1; j < rows; ++j) {
            ZuObjLine* b = row(j);
            if (b != nullptr && a->size() != b->size())
                throw ZuInvalidCsvFormatException("「" + std::to_string(i) + "」行目のセルの数「" +
                                                  std::to_string(a->size()) + "」と「" + std::to_string(j) +
                                                  "」行目のセルの数「" + std::to_string(b->size()) +
                                                  "」が一致していません．" + LSEP);
        }
    }
    bar.finish();
    debug::ZuDebug::print(" done, size = " + std::to_string(xsize_) + "x" + std::to_string(rows));
}

// --- writing ---

void ZuCsvImpl::appendRows(std::string& text, char delimiter, jsem::OutputStream* sink) const {
    // With a sink, full pieces are written out and text is emptied, so what remains in text at the
    // end is for the caller to write. Without one, text collects the whole table.
    constexpr size_t kPiece = 1 << 20;
    if (cmt) text += cmt->text();
    const int32_t rows = cellLines->size();
    for (int32_t y = 0; y < rows; ++y) {
        ZuObjLine* r = row(y);
        if (r == nullptr) {
            // An absent row keeps its columns: width 3 gives two delimiters. The test for 2 also
            // keeps xsize_ - 1 from being converted while negative.
            if (xsize_ >= 2) text.append(static_cast<size_t>(xsize_ - 1), delimiter);
        } else {
            // Runs to the table width, not the row's own: a single cell 7 in a table of width 3 is
            // written as 7,,.
            for (int32_t x = 0; x < xsize_; ++x) {
                appendCellText(text, *r, x);
                if (x < xsize_ - 1) text += delimiter;
            }
        }
        text += LSEP;
        if (sink != nullptr && text.size() >= kPiece) {
            sink->write(text.data(), text.size());
            text.clear();
        }
    }
}

std::string ZuCsvImpl::toString(char delimiter) const {
    std::string out;
    appendRows(out, delimiter, nullptr);
    return out;
}

void ZuCsvImpl::printCsv(const Path& path) const {
    std::unique_ptr<jsem::OutputStream> target;
    const bool standard = io::ZuIOMacro::isStandardPath(path);
    if (standard)
        target = std::make_unique<jsem::FdOutputStream>(1, false, "standard output");
    else
        target = jsem::ReplacingFileOutputStream::create(*path);
    jsem::BufferedOutputStream out(std::move(target), 1 << 20);
    std::string text;
    appendRows(text, ',', &out);
    out.write(text.data(), text.size());
    out.flush();
    // Standard output is flushed but not closed, as the process may still write to it.
    if (!standard) out.close();
}

// --- storage ---

// Serial form: the width, the comment text (or none), the row count, then
// each row as -1 (absent) or its cell count and cells.
void ZuCsvImpl::writeSerial(jsem::SerialWriter& out) const {
    // The order of writes has to match the order of reads in readSerialFields.
    out.data().writeInt(xsize_);
    out.writeValue(cmt ? jsem::box(cmt->text()) : nullptr);
    const int32_t rows = cellLines->size();
    out.data().writeInt(rows);
    for (int32_t y = 0; y < rows; ++y) {
        ZuObjLine* r = row(y);
        if (r == nullptr) {
            out.data().writeInt(-1);
            continue;
        }
        out.data().writeInt(r->size());
        for (int32_t x = 0; x < r->size(); ++x)
            out.writeValue(r->get(x));
    }
}

void ZuCsvImpl::readSerialFields(jsem::SerialReader& in) {
    const int32_t width = in.data().readInt();
    if (width < -1) throw jsem::CorruptStream("invalid table width " + std::to_string(width));
    ObjectRef text = in.readValue();
    const auto rows = static_cast<int32_t>(in.readCount());
    // Rows are made as their data arrives, so a forged count fails at the
    // end of the data instead of claiming memory.
    auto lines = std::make_shared<oline3::ZuSimpleObjLine>();
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t n = in.data().readInt();
        if (n < -1) throw jsem::CorruptStream("invalid cell count " + std::to_string(n));
        if (n < 0) {
            lines->add(nullptr);
            continue;
        }
        auto cells = newList();
        for (int32_t x = 0; x < n; ++x)
            cells->add(in.readValue());
        lines->add(std::move(cells));
    }
    // Assigned after the last row has arrived, so a stream that breaks off leaves the old rows and
    // width in place.
    cellLines = std::move(lines);
    xsize_ = width;
    cmt.reset();
    // Null means the table had no buffer, which differs from an empty one: with a buffer, later
    // reads collect comment lines; without one, they cut them into cells.
    if (text) {
        cmt = std::make_shared<ZuCsvCmtBuffer>();
        cmt->append(jsem::as<jsem::String>(text).value());
    }
}

void ZuCsvImpl::registerSerialTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        jsem::registerSerialType("zupkg.fund.csv.ZuCsvImpl", [](jsem::SerialReader& in) {
            auto table = std::make_shared<ZuCsvImpl>();
            table->readSerialFields(in);
            return ObjectRef(table);
        });
    });
}

} // namespace zupkg::fund::csv
