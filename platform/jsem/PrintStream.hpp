// Print streams: text out, failures latched instead of raised.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "jsem/Stream.hpp"

namespace jsem {

class PrintStream : public OutputStream {
public:
    // autoFlush: flush after every print and write.
    explicit PrintStream(std::unique_ptr<OutputStream> out, bool autoFlush = false);
    ~PrintStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    void print(std::string_view text);
    void println(std::string_view text);
    void println();
    void flush() override;
    void close() override;
    // Flushes, then tells whether any operation has failed so far.
    bool checkError();

    // Process-wide print streams on standard error (fd 2) and standard output
    // (fd 1), unbuffered, never closing the handle. Safe to share between threads.
    static std::shared_ptr<PrintStream> standardError();
    static std::shared_ptr<PrintStream> standardOutput();

protected:
    void setError() { error_ = true; }
    const OutputStream& target() const { return *out_; }

private:
    void emitText(std::string_view a, std::string_view b);

    std::mutex mutex_;
    std::unique_ptr<OutputStream> out_;
    bool autoFlush_;
    bool error_ = false;
};

// A print stream that keeps its text in memory.
class StringPrintStream : public PrintStream {
public:
    StringPrintStream();
    // What has been printed so far.
    std::string text() const;
};

} // namespace jsem
