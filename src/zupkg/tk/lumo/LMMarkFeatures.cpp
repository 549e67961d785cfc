// The feature vectors of the viewer's marks.
#include "zupkg/tk/lumo/LMMarkFeatures.hpp"

#include <algorithm>
#include <optional>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;
using fund::fcsv2::ZuFCsv;

namespace {

constexpr const char* kId = "id";

// The id as text, or none when the cell is empty or holds something else.
std::optional<std::string> idOf(const ZuFCsv& table, int32_t row, int32_t idColumn) {
    // The argument order differs between the two lookups: getByFieldIndex takes the row first,
    // getString the column first.
    const jsem::ObjectRef cell = table.getByFieldIndex(row, idColumn);
    if (!cell) return std::nullopt;
    try {
        return table.getString(idColumn, row);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool belongs(const std::string& id, const std::string& imageName) {
    try {
        // The id is used as a regular expression and not quoted, so the id "a.c" also claims an
        // image named "abc_01". Quoting it would change which rows belong to an image.
        return jsem::regexMatches(".*" + id + ".*", imageName);
    } catch (const std::exception&) {
        // Not a pattern: the drawing reports such a row already.
        return false;
    }
}

// Java-style length: UTF-16 units of a UTF-8 text.
int32_t utf16Length(const std::string& s) {
    int32_t n = 0;
    for (unsigned char c : s) {
        // Continuation bytes (binary 10xxxxxx) add nothing, so each character is counted at its
        // lead byte. A lead byte from 0xf0 up starts a four-byte character, which takes a
        // surrogate pair: a two-byte "é" counts 1, a four-byte emoji 2.
        if ((c & 0xc0) == 0x80) continue;
        n += c >= 0xf0 ? 2 : 1;
    }
    return n;
}

// Each line keeps its separator, and a separator at the very end opens no further line. With "\n"
// as separator, "a\nb\n" and "a\nb" both give two lines, and an empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    const std::string& sep = fund::io::ZuIOMacro::LSEP;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end + sep.size() - start));
        start = end + sep.size();
    }
    return lines;
}

} // namespace

std::shared_ptr<ZuFCsv> LMMarkFeatures::localTable(const ZuFCsv& share, const std::string& imageName) {
    auto local = std::make_shared<ZuFCsv>();
    const auto names = share.getFieldNames();
    local->setFieldNames(names);
    const int32_t idColumn = share.fieldIndex(kId);
    // Row 0 holds the field names, so data starts at row 1. A copied row keeps its number from the
    // shared table, which is why skipped rows leave gaps that texts has to pass over.
    for (int32_t row = 1; row < share.ysize(); ++row) {
        const auto id = idOf(share, row, idColumn);
        if (!id || id->empty() || !belongs(*id, imageName)) continue;
        for (const auto& name : names) {
            // A column without a name cannot be addressed by name, so its cells are not copied.
            if (name) local->set(row, *name, share.get(row, *name));
        }
    }
    return local;
}

// Column lookups come before the loop and may fail the whole call, while a failure to read one
// row's position is caught inside the loop and costs only that row.
std::vector<std::string> LMMarkFeatures::texts(const ZuFCsv& local, int32_t x, int32_t y, int32_t z) {
    const auto names = local.getFieldNames();
    // A missing column fails the lookup once, not once per row.
    const int32_t idColumn = local.fieldIndex(kId);
    const int32_t xc = local.fieldIndex("x"), yc = local.fieldIndex("y"), zc = local.fieldIndex("z");
    std::vector<std::string> found;
    for (int32_t row = 1; row < local.ysize(); ++row) {
        // Rows of other images were never copied.
        if (!local.getByFieldIndex(row, idColumn)) continue;
        int32_t mx = 0, my = 0, mz = 0;
        try {
            // Column first: the plain-table form.
            mx = local.getInt(xc, row);
            my = local.getInt(yc, row);
            mz = local.getInt(zc, row);
        } catch (const std::exception& e) {
            // One bad row leaves the other marks open to inspection.
            ZuDebug::treatException(jsem::InvalidArgument("Row " + std::to_string(row) +
                                                          " of the mark table has no position: " + e.what()));
            continue;
        }
        // A mark is found only at its exact pixel and slice; there is no tolerance around the
        // point.
        if (mx != x || my != y || mz != z) continue;
        std::string text;
        for (size_t k = 0; k < names.size(); ++k) {
            // A named field is looked up by its name. A nameless one falls back to its position k
            // and is listed under the name "null".
            const int32_t column = names[k] ? local.fieldIndex(*names[k]) : static_cast<int32_t>(k);
            const jsem::ObjectRef cell = local.getByFieldIndex(row, column);
            text += names[k].value_or("null") + "\t" + (cell ? cell->toString() : std::string("null")) +
                    fund::io::ZuIOMacro::LSEP;
        }
        found.push_back(std::move(text));
    }
    return found;
}

// The line end counts towards the width: "id\tab" with a one-character line end is 6 units long
// and gives 16 columns. An empty text gives 10.
int32_t LMMarkFeatures::columnsFor(const std::string& text) {
    int32_t longest = 0;
    for (const std::string& line : linesOf(text))
        longest = std::max(longest, utf16Length(line));
    return longest + 10;
}

// Two lines give 4 rows, and an empty text gives 2.
int32_t LMMarkFeatures::rowsFor(const std::string& text) {
    return static_cast<int32_t>(linesOf(text).size()) + 2;
}

// No mark at the point means no text, hence no window and an empty result.
std::vector<fund::debug::ZuTextAreaFrame*> LMMarkFeatures::show(const ZuFCsv& local, int32_t x, int32_t y,
                                                                int32_t z) {
    std::vector<fund::debug::ZuTextAreaFrame*> windows;
    for (const std::string& text : texts(local, x, y, z))
        windows.push_back(fund::debug::ZuTextAreaFrame::create(TITLE, text, columnsFor(text), rowsFor(text),
                                                               std::string(MENU_SPEC)));
    return windows;
}

} // namespace zupkg::tk::lumo
