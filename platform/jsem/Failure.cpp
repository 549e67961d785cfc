#include "jsem/Failure.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace jsem {

namespace {
constexpr int kMaxFrames = 64;

std::string frameText(void* address) {
    char** symbols = backtrace_symbols(&address, 1);
    std::string text;
    if (symbols != nullptr) {
        text = symbols[0];
        std::free(symbols);
        // "binary(mangled+0x12) [0x...]": demangle the part in parentheses.
        auto open = text.find('(');
        auto plus = text.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            std::string mangled = text.substr(open + 1, plus - open - 1);
            int status = 0;
            char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (status == 0 && demangled != nullptr) {
                text = demangled;
                std::free(demangled);
            }
        }
    }
    if (text.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", address);
        text = buf;
    }
    return text;
}
} // namespace

Failure::Failure() {
    record();
}

Failure::Failure(std::string message) : message_(std::move(message)) {
    record();
}

Failure::Failure(std::shared_ptr<const Failure> cause) : cause_(std::move(cause)) {
    if (cause_) message_ = cause_->toString();
    record();
}

Failure::Failure(std::optional<std::string> message, std::shared_ptr<const Failure> cause)
    : message_(std::move(message)), cause_(std::move(cause)) {
    record();
}

Failure::~Failure() = default;

void Failure::record() {
    void* buf[kMaxFrames];
    int n = backtrace(buf, kMaxFrames);
    // Skip this function and the constructor that called it.
    int skip = n > 2 ? 2 : 0;
    frames_.assign(buf + skip, buf + n);
}

std::shared_ptr<Failure> Failure::clone() const {
    return std::make_shared<Failure>(*this);
}

void Failure::raise() const {
    throw *this;
}

std::string Failure::toString() const {
    std::string s = typeName();
    if (message_) {
        s += ": ";
        s += *message_;
    }
    return s;
}

const char* Failure::what() const noexcept {
    try {
        what_ = toString();
    } catch (...) {
        return typeName();
    }
    return what_.c_str();
}

std::string Failure::stackTraceText() const {
    std::string out;
    const Failure* f = this;
    bool first = true;
    while (f != nullptr) {
        if (!first) out += "Caused by: ";
        first = false;
        out += f->toString();
        out += '\n';
        for (void* frame : f->frames_) {
            out += "\tat ";
            out += frameText(frame);
            out += '\n';
        }
        f = f->cause_.get();
    }
    return out;
}

namespace {
class InternalError : public FailureOf<InternalError, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.InternalError";
};
} // namespace

bool isOutOfMemory(const Failure& f) {
    for (const Failure* at = &f; at != nullptr; at = at->cause().get())
        if (dynamic_cast<const OutOfMemoryError*>(at) != nullptr) return true;
    return false;
}

void raiseOutOfMemory(const std::string& source, const std::string& detail,
                      std::shared_ptr<const Failure> cause, const char* doing) {
    std::string message = source + ": not enough memory to " + doing;
    if (!detail.empty()) message += " (" + detail + ")";
    throw OutOfMemoryError(std::move(message), std::move(cause));
}

std::shared_ptr<const Failure> asFailure(const std::exception& e) {
    if (auto f = dynamic_cast<const Failure*>(&e)) return f->clone();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return std::make_shared<OutOfMemoryError>(std::string(e.what()));
    return std::make_shared<InternalError>(std::string(e.what()));
}

} // namespace jsem
