#include "zupkg/fund/csd/ZuCSData.hpp"

#include <cstring>
#include <typeinfo>
#include <unordered_map>

#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/Regex.hpp"
#include "jsem/ReplacingFile.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/csd/CSDRowManager.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::csd {

using io::ZuIOMacro;
using jsem::ObjectRef;

namespace {

// Whether the rest of a line holds none of the line terminators that "."
// does not match; LF and CR never stand inside a line read here.
bool noTerminator(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\n' || b == '\r') return false;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return false;
        if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
            return false;
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\x0B' || c == '\f' || c == '\r';
}

// Optional blanks, "#", then anything but a line terminator.
bool isCommentLine(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i < line.size() && line[i] == '#' && noTerminator(line.substr(i + 1));
}

// The prefix of a key: the text between its first and second "$".
std::string_view prefixOf(std::string_view key) {
    const size_t end = key.find('$', 1);
    return key.substr(1, end - 1);
}

[[noreturn]] void notAKey(const std::string& text) {
    throw ZuCSDException("The string \"" + text + "\" is not a CSD key.");
}

// The text of value 0 of a row, which must be a text.
const std::string& keyOf(const ZuCSDRow& row) {
    return jsem::as<jsem::String>(row.get(ZuCSDRow::KEY_INDEX)).value();
}

} // namespace

bool CSDKeyLess::operator()(const std::string& a, const std::string& b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    // Keys share long prefixes ("$point$1234..."): skip them a word at a time.
    size_t i = 0;
    for (uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n) return a.size() < b.size();
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // UTF-8 bytes order as code points do, and code points as UTF-16 units
    // do, except a supplementary character (a surrogate pair) against
    // U+E000..U+FFFF: only a difference outside ASCII needs the long way,
    // from the start of the character where the texts part.
    if (x < 0x80 && y < 0x80) return x < y;
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80)
        --i;
    return jsem::compareUtf16(std::string_view(a).substr(i), std::string_view(b).substr(i)) < 0;
}

bool ZuCSData::isKey(std::string_view text) {
    if (text.size() < 3 || text[0] != '$') return false;
    size_t i = 1;
    while (i < text.size()) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '.')
            ++i;
        else
            break;
    }
    if (i == 1 || i >= text.size() || text[i] != '$') return false;
    return noTerminator(text.substr(i + 1));
}

std::string ZuCSData::setPage(const std::string& page) {
    return CSDRowManager::setPage(page);
}

// --- comments ---

void ZuCSData::appendComment(std::string_view text) {
    std::lock_guard<std::mutex> guard(commentLock_);
    if (!comments_) comments_.emplace();
    comments_->append(text);
}

std::optional<std::string> ZuCSData::comments() const {
    std::lock_guard<std::mutex> guard(commentLock_);
    return comments_;
}

void ZuCSData::addCmt(const std::optional<std::string>& text) {
    appendComment(text ? std::string_view(*text) : std::string_view("null"));
}

void ZuCSData::addArgs(const std::optional<std::string>& cmd,
                       const std::vector<std::optional<std::string>>* args) {
    addArgs(cmd, args, std::nullopt);
}

void ZuCSData::addArgs(const std::optional<std::string>& cmd,
                       const std::vector<std::optional<std::string>>* args,
                       const std::optional<std::string>& comment) {
    addCmt("# " + ZuIOMacro::toArgString(cmd, args, comment) + ZuIOMacro::LSEP);
}

// --- rows ---

ZuCSData::~ZuCSData() {
    releaseRows();
}

namespace {
// Calls fn with each value of the row that is a row.
template <class Fn> void forEachLinkedRow(const ZuCSDRow& row, Fn&& fn) {
    const auto* simple = dynamic_cast<const ZuSimpleCSDRow*>(&row);
    const int32_t n = row.size();
    for (int32_t i = 0; i < n; ++i) {
        ObjectRef held;
        const jsem::Object* v = simple != nullptr ? simple->peekValue(i) : (held = row.get(i)).get();
        if (v == nullptr || typeid(*v) == typeid(jsem::String) || typeid(*v) == typeid(jsem::Double))
            continue;
        if (auto* linked = dynamic_cast<const ZuCSDRow*>(v)) fn(linked);
    }
}
} // namespace

void ZuCSData::releaseRows() {
    // Rounds until every row left is held from outside: a row that a typed
    // field of another row holds (not one of its values) counts as held
    // from outside until that other row is gone, so each round empties and
    // drops the rows found free, and their fields with them.
    for (;;) {
        // The references each row has from outside the document's rows: its
        // count less the map's one and less the links from the other rows.
        std::unordered_map<const ZuCSDRow*, long> outside;
        outside.reserve(csdrMap.size());
        for (const auto& [key, row] : csdrMap)
            outside.emplace(row.get(), row.use_count() - 1);
        for (const auto& [key, row] : csdrMap)
            forEachLinkedRow(*row, [&](const ZuCSDRow* linked) {
                if (auto it = outside.find(linked); it != outside.end()) --it->second;
            });
        // What is held from outside stays whole, with every row it reaches.
        std::vector<const ZuCSDRow*> stack;
        std::unordered_map<const ZuCSDRow*, bool> alive;
        for (const auto& [row, count] : outside)
            if (count > 0) {
                alive[row] = true;
                stack.push_back(row);
            }
        while (!stack.empty()) {
            const ZuCSDRow* row = stack.back();
            stack.pop_back();
            forEachLinkedRow(*row, [&](const ZuCSDRow* linked) {
                if (outside.count(linked) != 0 && !alive[linked]) {
                    alive[linked] = true;
                    stack.push_back(linked);
                }
            });
        }
        std::vector<ZuCSDRowRef> freed;
        for (auto it = csdrMap.begin(); it != csdrMap.end();) {
            if (alive[it->second.get()]) {
                ++it;
                continue;
            }
            ZuCSDRowRef& row = it->second;
            if (auto* simple = dynamic_cast<ZuSimpleCSDRow*>(row.get()))
                simple->clear();
            else
                for (int32_t i = 0; i < row->size(); ++i)
                    row->set(i, nullptr);
            freed.push_back(std::move(row));
            it = csdrMap.erase(it);
        }
        if (freed.empty()) return;
        // Dropping them here lets go of what their own fields held.
        freed.clear();
    }
}

void ZuCSData::clear() {
    releaseRows();
    {
        std::lock_guard<std::mutex> guard(commentLock_);
        comments_.reset();
    }
    templates_.reset();
    csdrMap.clear();
}

void ZuCSData::clearRows() {
    releaseRows();
    csdrMap.clear();
}

ZuCSDRowRef ZuCSData::get(const std::string& key) const {
    auto it = csdrMap.find(key);
    return it == csdrMap.end() ? nullptr : it->second;
}

ZuCSDRowRef ZuCSData::remove(const std::string& key) {
    auto it = csdrMap.find(key);
    if (it == csdrMap.end()) return nullptr;
    ZuCSDRowRef row = std::move(it->second);
    csdrMap.erase(it);
    return row;
}

void ZuCSData::register_(ZuCSDRowRef templ) {
    if (!templates_) templates_.emplace();
    templates_->push_back(std::move(templ));
}

void ZuCSData::register_(const std::vector<ZuCSDRowRef>& templates) {
    for (const auto& t : templates)
        register_(t);
}

ZuCSDRowRef ZuCSData::set(const ZuCSDRowRef& row) {
    if (!row) jsem::raiseNull("row");
    const std::string& key = keyOf(*row);
    if (!isKey(key)) notAKey(key);
    auto [it, stored] = csdrMap.emplace(key, row);
    if (!stored) throw ZuCSDException("The key \"" + key + "\" is not unique.");
    return nullptr;
}

const std::vector<ZuCSDRowRef>& ZuCSData::set(const std::vector<ZuCSDRowRef>& rows) {
    for (const auto& r : rows)
        set(r);
    return rows;
}

std::vector<ZuCSDRowRef> ZuCSData::searchFor(const std::string& pattern) const {
    auto re = jsem::Regex::compile(".*" + pattern + ".*");
    std::vector<ZuCSDRowRef> found;
    for (const auto& [key, row] : csdrMap)
        if (re->matches(jsem::textOf(row->get(ZuCSDRow::KEY_INDEX)))) found.push_back(row);
    return found;
}

void ZuCSData::trace(const ZuCSDRowRef& start) {
    // The walk of a recursive trace, kept on a stack of its own so that a
    // long chain of links cannot exhaust the call stack.
    struct Frame {
        ZuCSDRowRef row;
        int32_t next;
    };
    std::vector<Frame> stack;
    auto visit = [&](const ZuCSDRowRef& row) {
        if (!row) return;
        const std::string& key = keyOf(*row);
        if (csdrMap.find(key) != csdrMap.end()) return;
        csdrMap.emplace(key, row);
        row->pushAll();
        stack.push_back({row, 1});
    };
    visit(start);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.row->size()) {
            stack.pop_back();
            continue;
        }
        ObjectRef v = top.row->get(top.next++);
        if (ZuCSDRowRef linked = asRow(v)) {
            visit(linked);
        } else if (auto text = dynamic_cast<const jsem::String*>(v.get()); text && isKey(text->value())) {
            visit(get(text->value()));
        }
    }
}

// --- reading ---

ZuCSDRowRef ZuCSData::parseCSDRow(std::string_view line, jsem::PrintStream* trace) {
    auto cells = std::make_shared<oline3::ZuSimpleObjLine>();
    // The lines are checked UTF-8 already.
    ZuIOMacro::parseSeparatedLine(line, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, trace, *cells);
    // A row needs a text key in cell 0; a line without one is refused
    // before anything is made or stored.
    const jsem::Object* first = cells->size() > 0 ? cells->peek(0) : nullptr;
    auto key = dynamic_cast<const jsem::String*>(first);
    if (key == nullptr) notAKey(first == nullptr ? std::string() : first->toString());
    if (!isKey(key->value())) notAKey(key->value());

    if (templates_ && !templates_->empty()) {
        const std::string_view prefix = prefixOf(key->value());
        for (const auto& t : *templates_)
            if (t && t->keyPrefix() == prefix) return CSDRowManager::newCSDRowOfNullKey(*t, *cells);
    }
    // The same as a new plain row with value i := cell i for each cell: its
    // own key is replaced by cell 0.
    return std::make_shared<ZuSimpleCSDRow>(ZuSimpleCSDRow::Adopting(), std::move(cells));
}

void ZuCSData::parse(std::string_view input, jsem::PrintStream* trace) {
    std::string decoded;
    if (!jsem::isValidUtf8(input)) {
        decoded = jsem::decodeUtf8(input, false);
        input = decoded;
    }
    // Lines end at LF, CR LF or CR only; other separators are cell characters.
    size_t pos = 0;
    const size_t n = input.size();
    while (pos < n) {
        size_t end = pos;
        while (end < n && input[end] != '\n' && input[end] != '\r')
            ++end;
        const std::string_view line = input.substr(pos, end - pos);
        pos = end;
        if (pos < n) pos += (input[pos] == '\r' && pos + 1 < n && input[pos + 1] == '\n') ? 2 : 1;
        if (trace != nullptr) trace->println(">>" + std::string(line));
        if (line.empty()) continue;
        if (isCommentLine(line)) {
            addCmt(std::string(line) + ZuIOMacro::LSEP);
            continue;
        }
        set(parseCSDRow(line, trace));
    }
    linkCSDRows();
    popAll();
}

void ZuCSData::linkCSDRows() {
    for (auto& [key, row] : csdrMap) {
        const int32_t n = row->size();
        auto* simple = dynamic_cast<ZuSimpleCSDRow*>(row.get());
        for (int32_t i = 1; i < n; ++i) {
            // Read without taking a reference where the row allows it.
            ObjectRef held;
            const jsem::Object* v = simple != nullptr ? simple->peekValue(i) : (held = row->get(i)).get();
            if (v == nullptr || typeid(*v) != typeid(jsem::String)) continue;
            const std::string& text = static_cast<const jsem::String*>(v)->value();
            if (!isKey(text)) continue;
            row->set(i, get(text));
        }
    }
}

void ZuCSData::popAll() {
    for (auto& [key, row] : csdrMap)
        row->popAll();
}

void ZuCSData::read(const Path& path) {
    read(path, nullptr);
}

void ZuCSData::read(const Path& path, jsem::PrintStream* trace) {
    if (!path) jsem::raiseNull("path");
    parse(ZuIOMacro::readFileIntoString(path), trace);
}

// --- writing ---

std::string& ZuCSData::toAppendable(std::string& out, const std::optional<std::string>& format) const {
    if (auto c = comments()) out += *c;
    for (const auto& [key, row] : csdrMap) {
        row->toAppendable(out, format);
        out += ZuIOMacro::LSEP;
    }
    return out;
}

void ZuCSData::write(jsem::OutputStream& out, const std::optional<std::string>& format) const {
    // Handed on in pieces, so a large document never stands whole as text.
    constexpr size_t kPiece = 1 << 20;
    std::string text;
    if (auto c = comments()) text += *c;
    for (const auto& [key, row] : csdrMap) {
        row->toAppendable(text, format);
        text += ZuIOMacro::LSEP;
        if (text.size() >= kPiece) {
            out.write(text.data(), text.size());
            text.clear();
        }
    }
    out.write(text.data(), text.size());
}

void ZuCSData::print(const Path& path) const {
    print(path, DEFAULT_FORMAT_DOUBLE);
}

void ZuCSData::print(const Path& path, const std::optional<std::string>& format) const {
    if (ZuIOMacro::isStandardPath(path)) {
        jsem::BufferedOutputStream out(std::make_unique<jsem::FdOutputStream>(1, false, "standard output"),
                                       1 << 20);
        write(out, format);
        out.flush();
        return;
    }
    jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(*path), 1 << 20);
    write(out, format);
    out.flush();
    out.close();
}

} // namespace zupkg::fund::csd
