// The toolkit's static I/O functions: constants, typed cell decoding and the
// cutting of lines into cells, path streams ("-" is a standard stream, a name
// ending in ".gz" goes through gzip), file helpers and whole-text and
// whole-object I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Cell.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/Object.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/RandomAccessFile.hpp"
#include "jsem/Reader.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

class QWidget;

namespace zupkg::fund::io {

using Path = std::optional<std::string>;

class ZuInvalidTokenException : public jsem::FailureOf<ZuInvalidTokenException, debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.io.ZuInvalidTokenException";
};

// An object that reads its whole state from a stream.
class ZuInputtable {
public:
    virtual ~ZuInputtable() = default;
    virtual void read(jsem::DataInputStream& stream) = 0;
};

// An object that writes itself to a stream.
class ZuOutputtable {
public:
    virtual ~ZuOutputtable() = default;
    virtual void write(jsem::DataOutputStream& stream) = 0;
};

class ZuIOMacro {
public:
    ZuIOMacro() = default;

    static const std::string LSEP;
    static const std::string FSEP;
    static const std::string TAB;
    static const std::string LF;
    static const std::string CR;
    static const std::string COMMA;
    static const std::string STDIN;
    static const std::string STDOUT;
    // The text of an empty cell.
    static inline std::string EMPTY_CHAR;

    // Inline, so that they are made before any constant of a later header
    // that copies them.
    static inline const std::shared_ptr<const jsem::Regex> PARSING_PATTERN_COMMA_SEPARATED =
        jsem::Regex::compile(R"(\s*("[^"]*"|([^\s,]+\s+)+[^\s,]+|[^\s,]*)\s*(,|))");
    static inline const std::shared_ptr<const jsem::Regex> PARSING_PATTERN_SPACE_SEPARATED =
        jsem::Regex::compile(R"(("[^"]*"|\S+))");

    // Terminal attribute texts: a backslash, "x1b" and the code, as plain text.
    static const std::string ES_NORMAL, ES_BF, ES_UNDERLINE, ES_BLINK, ES_REVERSE;
    static const std::string ES_BLACK, ES_RED, ES_GREEN, ES_YELLOW, ES_BLUE, ES_MAGENTA, ES_LIGHTBLUE,
        ES_WHITE;
    static const std::string ES_CURSOR_MOVE, ES_CURSOR_CLEAR;

    // --- typed cells ---

    // None for EMPTY_CHAR; a truth value for "true"/"false"; the smallest of
    // the byte, short, int and long kinds that holds an integer text; a float
    // for a real text ending in f or F; a double for another real; else the
    // text itself (the same object, or a new one when copy is true).
    static jsem::ObjectRef decodeString(const std::shared_ptr<const jsem::String>& text, bool copy);
    static jsem::ObjectRef decodeString(std::string_view text, bool copy);
    // The same typing without a boxed object; a text result points into text.
    static jsem::CellValue decodeCell(std::string_view text);

    // Cuts the rest of the scanner's line into cells by the cell pattern,
    // decodes each and appends it to line; with a trace, writes ">", each
    // cell's trace and a line end to it.
    static oline3::ZuObjLine& parseSeparatedLine(jsem::LineScanner& scanner,
                                                 const std::shared_ptr<const jsem::Regex>& cellPattern,
                                                 jsem::PrintStream* trace, oline3::ZuObjLine& line);
    static std::shared_ptr<oline3::ZuSimpleObjLine>
    parseSeparatedLine(jsem::LineScanner& scanner, const std::shared_ptr<const jsem::Regex>& cellPattern,
                       jsem::PrintStream* trace);
    // The same for a whole line's text, as a scanner reset to it would give,
    // without copying the line: the table readers' entry. The text must be
    // valid UTF-8, as the readers' lines are. The comma pattern cuts and
    // types the line in one pass and sizes a row of cells once.
    static oline3::ZuObjLine& parseSeparatedLine(std::string_view text,
                                                 const std::shared_ptr<const jsem::Regex>& cellPattern,
                                                 jsem::PrintStream* trace, oline3::ZuObjLine& line);
    static std::shared_ptr<oline3::ZuSimpleObjLine> parseCommaSeparatedLine(jsem::LineScanner& scanner,
                                                                            jsem::PrintStream* trace);
    static std::shared_ptr<oline3::ZuSimpleObjLine> parseSpaceSeparatedLine(jsem::LineScanner& scanner,
                                                                            jsem::PrintStream* trace);

    // The trace of one cell: a kind letter ("D" double, "I" int, "B" truth
    // value, "S" any other) and the value's text, or "\0" for none; then "|".
    static void debugPrintClassAndData(const jsem::ObjectRef& value, jsem::PrintStream& trace);

    // The text form of a typed value: "\0" for none.
    static std::string textForm(const jsem::ObjectRef& value);

    // "At <date>," then " head", " " and each argument, and ", tail".
    static std::string toArgString(const std::optional<std::string>& head,
                                   const std::vector<std::optional<std::string>>* arguments);
    static std::string toArgString(const std::optional<std::string>& head,
                                   const std::vector<std::optional<std::string>>* arguments,
                                   const std::optional<std::string>& tail);

    static std::string checkSpecifiedToken(const std::optional<std::string>& token,
                                           const std::optional<std::string>& specified);
    // Each CR LF or LF CR pair becomes one LF.
    static std::string convertLSep(std::string_view text);

    static int32_t b2i(bool flag) { return flag ? 1 : 0; }
    static int32_t boolean2int(bool flag) { return flag ? 1 : 0; }
    static bool i2b(int32_t value) { return value != 0; }
    static bool int2boolean(int32_t value) { return value != 0; }
    static int32_t unsignedByteValue(int32_t value) { return value & 0xff; }
    static int32_t unsignedByteValue(int32_t value, bool isUnsigned) {
        return isUnsigned ? value & 0xff : value;
    }
    static int32_t unsignedShortValue(int32_t value) { return value & 0xffff; }
    static int32_t unsignedShortValue(int32_t value, bool isUnsigned) {
        return isUnsigned ? value & 0xffff : value;
    }
    static int32_t unsignedIntValue(int32_t value) { return value; }
    static int32_t unsignedIntValue(int32_t value, bool) { return value; }
    static std::string getClassName(const jsem::Object& object) { return object.className(); }

    // --- path streams ---

    static std::unique_ptr<jsem::InputStream> newInputStreamForPath(const Path& path);
    static std::unique_ptr<jsem::OutputStream> newOutputStreamForPath(const Path& path);
    static std::unique_ptr<jsem::DataInputStream> newDIStreamForPath(const Path& path);
    static std::unique_ptr<jsem::DataOutputStream> newDOStreamForPath(const Path& path);
    static std::unique_ptr<jsem::InputStream> openFileInputStream(const Path& path);
    static std::unique_ptr<jsem::OutputStream> openFileOutputStream(const Path& path);
    static std::unique_ptr<jsem::Reader> openFileReader(const Path& path);

    // --- file helpers ---

    static bool exists(const std::string& path);
    // Everything before the path's last separator; none when nothing stands before one.
    static std::optional<std::string> extractParentPath(const std::string& path);
    static bool mkDirIfNotExist(const std::string& path);
    static std::unique_ptr<jsem::RandomAccessFile> makeTempRandomAccessFile();
    static std::unique_ptr<jsem::RandomAccessFile>
    makeTempRandomAccessFile(const std::string& prefix, const std::optional<std::string>& suffix,
                             const std::string& mode);
    static std::unique_ptr<jsem::MappedByteBuffer> makeTempFileChannelMappedByteBuffer(int64_t size);
    // mode 0 chooses a file to load, 1 a name to save; cancel gives none.
    static std::optional<std::string> obtainAbsolutePathByFileDialogIfNotExist(const Path& path,
                                                                               QWidget* parent,
                                                                               const std::string& title,
                                                                               int32_t mode);
    static std::optional<std::string> obtainAbsolutePathByFileDialogIfNull(const Path& path, QWidget* parent,
                                                                           const std::string& title,
                                                                           int32_t mode);

    // --- whole texts and objects ---

    // Writes the text (an absent one as "null") and nothing else.
    static void printStringToFile(const std::optional<std::string>& text, const Path& path);
    static std::string readFileIntoString(const Path& path);
    static std::string readReaderIntoString(jsem::Reader& reader);
    // Both close the stream once its text has been read.
    static std::string readStreamIntoString(std::unique_ptr<jsem::InputStream> stream);
    static std::string readStreamIntoString(std::unique_ptr<jsem::InputStream> stream,
                                            const std::optional<std::string>& charsetName);
    static void read(const Path& path, ZuInputtable& object);
    static void write(ZuOutputtable& object, const Path& path);
    // One gzip member holding the stream header and the object's serialised
    // form, whatever the name; the stream forms leave the stream open.
    static jsem::ObjectRef readGZippedSerializedObject(jsem::InputStream& stream);
    static jsem::ObjectRef readGZippedSerializedObject(const Path& path);
    static void writeGZippedSerializedObject(const jsem::ObjectRef& object, jsem::OutputStream& stream);
    static void writeGZippedSerializedObject(const jsem::ObjectRef& object, const Path& path);

    // Whether the path names a standard stream: absent or "-".
    static bool isStandardPath(const Path& path) { return !path || *path == "-"; }
    // The path streams' gzip test: the name itself ends in ".gz", case-sensitive.
    static bool isGzipPath(const Path& path);

    // --- number arrays, Base64 and the keyed-entry hook ---

    // The count, one blank, then " " and each of the first count values:
    // "3  1 2 3". "0" for a count of 0 or no values; a negative count gives
    // the count and one blank; a count beyond the values is an index failure.
    static std::string toIntString(int32_t count, const std::vector<int32_t>* values);
    static std::string toIntString(int32_t count, const std::vector<int32_t>& values);
    static std::string toIntString(const std::vector<int32_t>& values);
    // The same with the shortest real texts: "2  1.5 -2.0".
    static std::string toDoubleString(int32_t count, const std::vector<double>* values);
    static std::string toDoubleString(int32_t count, const std::vector<double>& values);
    static std::string toDoubleString(const std::vector<double>& values);
    // Reads that form back: none for a count of 0, a negative count is a
    // negative-size failure, the tokenizer's failures pass through.
    static std::optional<std::vector<int32_t>> parseInts(class ZuStringTokenizer& tokenizer);
    static std::optional<std::vector<double>> parseDoubles(class ZuStringTokenizer& tokenizer);

    // Base64 in lines of 76 characters, each followed by LSEP.
    static std::string encodeBase64(const std::vector<uint8_t>& bytes);
    // Drops blanks, tabs, carriage returns and line feeds, then decodes.
    static std::vector<uint8_t> decodeBase64(std::string_view text);

    // Reserved for reading a keyed entry into a map: it reads nothing,
    // changes nothing and returns no map.
    jsem::ObjectRef parse(class ZuStringTokenizer& tokenizer, const jsem::ObjectRef& map,
                          const jsem::ObjectRef& key, const jsem::ObjectRef& value);
};

} // namespace zupkg::fund::io
