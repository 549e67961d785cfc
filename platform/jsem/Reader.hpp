// Character readers: text comes out as UTF-8; counts are in UTF-16 units, the
// platform's characters.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "jsem/Stream.hpp"

namespace jsem {

class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    virtual ~Reader();

    // Appends up to maxChars characters (UTF-16 units) to out and returns how
    // many; 0 only at the end (or for maxChars 0). A character beyond U+FFFF
    // counts two and is never split, so with maxChars 1 it still comes whole
    // and the result is 2.
    virtual size_t read(std::string& out, size_t maxChars) = 0;
    virtual void close();
    bool closed() const { return closed_; }

protected:
    void closeQuietly() noexcept;
    void markClosed() { closed_ = true; }
    void ensureOpen() const;

private:
    bool closed_ = false;
};

// What a decoder does with bytes that are no text of its character set.
enum class Malformed { Replace, Strict };

class InputStreamReader : public Reader {
public:
    // charset: "UTF-8" (decoded here) or any name glibc's iconv knows. A name
    // of no supported character set raises UnsupportedEncoding with the name
    // as its message, before anything is read. Malformed::Replace gives U+FFFD
    // for bad bytes; Malformed::Strict raises IOError.
    explicit InputStreamReader(std::unique_ptr<InputStream> in, std::string_view charset = "UTF-8",
                               Malformed mode = Malformed::Replace);
    ~InputStreamReader() override;

    size_t read(std::string& out, size_t maxChars) override;
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A character buffer over another reader, with line reading.
class BufferedReader : public Reader {
public:
    explicit BufferedReader(std::unique_ptr<Reader> in, size_t size = 8192);
    ~BufferedReader() override;

    size_t read(std::string& out, size_t maxChars) override;
    // The next line without its end (LF, CR or CR LF); none at the end.
    std::optional<std::string> readLine();
    void close() override;

private:
    bool fill();

    std::unique_ptr<Reader> in_;
    size_t size_;
    std::string buf_;
    size_t pos_ = 0;
    bool skipLf_ = false;
};

// The rest of the reader's text, read 1000 characters at a time. The reader
// stays open.
std::string readAllText(Reader& reader);

// The text with its runs of ISO-2022-JP (from "ESC $ B" or "ESC $ @" to
// "ESC ( B" or "ESC ( J") as UTF-8, the rest unchanged: for showing people
// texts that are stored in that form. A run that does not decode stays as it is.
std::string decodeIso2022JpRuns(std::string_view text);

} // namespace jsem
