// The keyed-row text format and its document. Every data line is one row:
// its first cell the key ("$" prefix "$" suffix), the others its values,
// split and typed as the comma-separated cells of the tables. A value that
// is the key of a row becomes a link to that row after reading, and a row is
// written as its key, so a file holds a graph of rows. Rows whose prefix is
// that of a registered template are made as the template's own type and
// take their fields from their values once read (popAll); they put them back
// before writing (pushAll, done by trace).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/PrintStream.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/csd/ZuCSDRow.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::csd {

using Path = std::optional<std::string>;

// Keys in the order of their UTF-16 code units.
struct CSDKeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class ZuCSData : public jsem::Object {
public:
    static inline const std::string COMMENT_PREFIX = "#";
    static inline const std::string KEY_DELIMITER = "$";
    static inline const std::string COMMA = ",";
    static inline const std::string DEFAULT_FORMAT_DOUBLE = "%1.5g";

    using RowMap = std::map<std::string, ZuCSDRowRef, CSDKeyLess>;

    ZuCSData() = default;
    ~ZuCSData() override;
    ZuCSData(const ZuCSData&) = delete;
    ZuCSData& operator=(const ZuCSData&) = delete;

    // Appends "# " + the argument text + the line separator to the comments.
    virtual void addArgs(const std::optional<std::string>& cmd,
                         const std::vector<std::optional<std::string>>* args);
    virtual void addArgs(const std::optional<std::string>& cmd,
                         const std::vector<std::optional<std::string>>* args,
                         const std::optional<std::string>& comment);
    // Appends the text unchanged; none appends "null".
    virtual void addCmt(const std::optional<std::string>& text);
    virtual void clear();
    virtual void clearRows();
    virtual ZuCSDRowRef get(const std::string& key) const;
    // Reads every line of text into the document, which keeps what it held;
    // then links and pops every row. trace, when given, gets ">>" and each
    // line, and the cells of each data line.
    virtual void parse(std::string_view text, jsem::PrintStream* trace);
    virtual void print(const Path& path) const;
    virtual void print(const Path& path, const std::optional<std::string>& format) const;
    // "-" is standard input, which stays open.
    virtual void read(const Path& path);
    virtual void read(const Path& path, jsem::PrintStream* trace);
    virtual void register_(ZuCSDRowRef templ);
    virtual void register_(const std::vector<ZuCSDRowRef>& templates);
    virtual ZuCSDRowRef remove(const std::string& key);
    // The rows whose key wholly matches ".*" + pattern + ".*", in key order.
    virtual std::vector<ZuCSDRowRef> searchFor(const std::string& pattern) const;
    // Stores the row under its key: a ZuCSDException for a value 0 that is
    // no key or a key already stored. Returns the row stored before (none).
    virtual ZuCSDRowRef set(const ZuCSDRowRef& row);
    virtual const std::vector<ZuCSDRowRef>& set(const std::vector<ZuCSDRowRef>& rows);
    virtual std::string& toAppendable(std::string& out, const std::optional<std::string>& format) const;
    // Stores the row and every row reachable from it, each after its
    // pushAll; a row whose key is stored already is not followed.
    virtual void trace(const ZuCSDRowRef& row);

    // The key page of the row manager; returns the previous one.
    static std::string setPage(const std::string& page);
    // Whether text is a key: "$", letters, digits, "_" or ".", "$", then
    // any characters but line terminators.
    static bool isKey(std::string_view text);

    // The comment text, none before the first comment.
    std::optional<std::string> comments() const;
    const RowMap& rows() const { return csdrMap; }
    const std::optional<std::vector<ZuCSDRowRef>>& templates() const { return templates_; }

private:
    ZuCSDRowRef parseCSDRow(std::string_view line, jsem::PrintStream* trace);
    void linkCSDRows();
    void popAll();
    void write(jsem::OutputStream& out, const std::optional<std::string>& format) const;
    void appendComment(std::string_view text);
    // Before the rows are let go: empties the rows that nothing outside the
    // document's rows holds, directly or through rows it reaches, so that
    // rows linking one another in a ring are freed too.
    void releaseRows();

    mutable std::mutex commentLock_;
    std::optional<std::string> comments_;
    RowMap csdrMap;
    std::optional<std::vector<ZuCSDRowRef>> templates_;
};

} // namespace zupkg::fund::csd
