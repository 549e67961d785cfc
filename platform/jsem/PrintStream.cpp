// The print stream: failures are kept for checkError() instead of raised, so
// that diagnostics never fail the code that prints them.
#include "jsem/PrintStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"

namespace jsem {

// Takes ownership of the stream. If the null check throws, the destructor does not run, so nothing
// tries to close a missing stream.
PrintStream::PrintStream(std::unique_ptr<OutputStream> out, bool autoFlush)
    : out_(std::move(out)), autoFlush_(autoFlush) {
    if (!out_) throw NullReference("no stream to print to");
}

PrintStream::~PrintStream() {
    // Has to happen here, while out_ still exists; members are destroyed before the base class
    // destructor runs.
    closeQuietly();
}

// All printing and writing ends up here, under one lock that covers both the write and its flush.
void PrintStream::emitText(std::string_view a, std::string_view b) {
    std::lock_guard lock(mutex_);
    // Printing to a closed stream latches the error and drops the text.
    if (closed()) {
        error_ = true;
        return;
    }
    try {
        // A single part is written directly, without building a joined copy.
        if (b.empty()) {
            out_->write(a.data(), a.size());
        } else {
            // One write, so that lines printed by several threads stay whole.
            std::string line;
            line.reserve(a.size() + b.size());
            line.append(a).append(b);
            out_->write(line.data(), line.size());
        }
        if (autoFlush_) out_->flush();
    } catch (const IOError&) {
        error_ = true;
    }
}

void PrintStream::write(const void* buf, size_t n) {
    emitText(std::string_view(static_cast<const char*>(buf), n), {});
}

void PrintStream::print(std::string_view text) {
    emitText(text, {});
}

void PrintStream::println(std::string_view text) {
    emitText(text, "\n");
}

void PrintStream::println() {
    emitText("\n", {});
}

void PrintStream::flush() {
    std::lock_guard lock(mutex_);
    // Unlike printing, flushing after close is a no-op that leaves the error state alone.
    if (closed()) return;
    try {
        out_->flush();
    } catch (const IOError&) {
        error_ = true;
    }
}

void PrintStream::close() {
    std::lock_guard lock(mutex_);
    if (closed()) return;
    // Marked before the attempt, so a close that fails is not repeated by a later call.
    markClosed();
    try {
        out_->close();
    } catch (const IOError&) {
        error_ = true;
    }
}

bool PrintStream::checkError() {
    // Must come before the lock: flush takes the same mutex, which is not recursive. A failure of
    // this flush is included in the answer.
    flush();
    std::lock_guard lock(mutex_);
    return error_;
}

std::shared_ptr<PrintStream> PrintStream::standardError() {
    static const std::shared_ptr<PrintStream> instance =
        std::make_shared<PrintStream>(std::make_unique<FdOutputStream>(2, false, "standard error"), true);
    return instance;
}

std::shared_ptr<PrintStream> PrintStream::standardOutput() {
    static const std::shared_ptr<PrintStream> instance =
        std::make_shared<PrintStream>(std::make_unique<FdOutputStream>(1, false, "standard output"), true);
    return instance;
}

StringPrintStream::StringPrintStream() : PrintStream(std::make_unique<MemoryOutputStream>()) {}

std::string StringPrintStream::text() const {
    // The cast holds because the constructor always installs a MemoryOutputStream and out_ is
    // never replaced.
    return static_cast<const MemoryOutputStream&>(target()).bytes();
}

} // namespace jsem
