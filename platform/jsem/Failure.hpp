// The general failure type and the platform's failure kinds.
//
// Every failure carries an optional message, an optional cause and the call
// frames recorded where it was made. Subclasses get their dotted type name,
// cloning and re-raising from FailureOf, so a caught failure can be kept as a
// cause without slicing:
//
//     class MyError : public jsem::FailureOf<MyError, jsem::IOError> {
//     public:
//         using FailureOf::FailureOf;
//         static constexpr const char* kTypeName = "pkg.MyError";
//     };
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace jsem {

class Failure : public std::exception {
public:
    Failure();
    explicit Failure(std::string message);
    // A failure caused by another: its message is the cause's text form
    // (absent when the cause is).
    explicit Failure(std::shared_ptr<const Failure> cause);
    // The general form: either part may be absent.
    Failure(std::optional<std::string> message, std::shared_ptr<const Failure> cause);

    Failure(const Failure&) = default;
    Failure& operator=(const Failure&) = default;
    ~Failure() override;

    static constexpr const char* kTypeName = "jsem.Failure";
    virtual const char* typeName() const { return kTypeName; }
    virtual std::shared_ptr<Failure> clone() const;
    [[noreturn]] virtual void raise() const;

    const std::optional<std::string>& message() const { return message_; }
    const std::shared_ptr<const Failure>& cause() const { return cause_; }
    const std::vector<void*>& frames() const { return frames_; }

    // The dotted type name, then ": " and the message when there is one.
    std::string toString() const;
    const char* what() const noexcept override;

    // The text form, one "\tat ..." line per recorded frame, then each cause
    // as "Caused by: " and the same. Every line ends in "\n".
    std::string stackTraceText() const;

private:
    void record();

    std::optional<std::string> message_;
    std::shared_ptr<const Failure> cause_;
    std::vector<void*> frames_;
    mutable std::string what_;
};

// A caught failure kept as a cause: Failure(causeOf(e)).
inline std::shared_ptr<const Failure> causeOf(const Failure& f) {
    return f.clone();
}

template <class Derived, class Base> class FailureOf : public Base {
public:
    FailureOf() : Base() {}
    explicit FailureOf(std::string message) : Base(std::move(message)) {}
    explicit FailureOf(std::shared_ptr<const Failure> cause) : Base(std::move(cause)) {}
    FailureOf(std::optional<std::string> message, std::shared_ptr<const Failure> cause)
        : Base(std::move(message), std::move(cause)) {}

    const char* typeName() const override { return Derived::kTypeName; }
    std::shared_ptr<Failure> clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
    [[noreturn]] void raise() const override { throw static_cast<const Derived&>(*this); }
};

class IOError : public FailureOf<IOError, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.IOError";
};
class FileNotFound : public FailureOf<FileNotFound, IOError> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.FileNotFound";
};
class EndOfFile : public FailureOf<EndOfFile, IOError> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.EndOfFile";
};
class CorruptStream : public FailureOf<CorruptStream, IOError> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.CorruptStream";
};
class UnsupportedEncoding : public FailureOf<UnsupportedEncoding, IOError> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.UnsupportedEncoding";
};
class InvalidArgument : public FailureOf<InvalidArgument, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.InvalidArgument";
};
class NullReference : public FailureOf<NullReference, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.NullReference";
};
class IndexError : public FailureOf<IndexError, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.IndexError";
};
class NegativeSize : public FailureOf<NegativeSize, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.NegativeSize";
};
class NumberFormatError : public FailureOf<NumberFormatError, InvalidArgument> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.NumberFormatError";
};
class TypeMismatch : public FailureOf<TypeMismatch, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.TypeMismatch";
};
class UnsupportedOperation : public FailureOf<UnsupportedOperation, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.UnsupportedOperation";
};
class NoSuchElement : public FailureOf<NoSuchElement, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.NoSuchElement";
};
class ClassNotFound : public FailureOf<ClassNotFound, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.ClassNotFound";
};
class ArithmeticError : public FailureOf<ArithmeticError, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.ArithmeticError";
};
class Interrupted : public FailureOf<Interrupted, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.Interrupted";
};

// A native library or one of its routines that cannot be found.
class LinkError : public FailureOf<LinkError, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.LinkError";
};

// Memory the system refused: what std::bad_alloc becomes once a reader can
// name the file it was reading.
class OutOfMemoryError : public FailureOf<OutOfMemoryError, Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "jsem.OutOfMemoryError";
};

// Whether f, or any failure among its causes, is an OutOfMemoryError.
bool isOutOfMemory(const Failure& f);
// An OutOfMemoryError "<source>: not enough memory to <doing> (<detail>)",
// doing being "read it" unless given, with the failure that found it (when
// there is one) as its cause.
[[noreturn]] void raiseOutOfMemory(const std::string& source, const std::string& detail,
                                   std::shared_ptr<const Failure> cause = nullptr,
                                   const char* doing = "read it");

// Runs read; an allocation that fails inside it, as std::bad_alloc or as an
// OutOfMemoryError anywhere in a failure's causes, reaches the caller as one
// OutOfMemoryError naming source (a file, "standard input"), unless it names
// source already. Other failures pass unchanged.
template <class F>
decltype(auto) namingOutOfMemory(const std::string& source, F&& read, const char* doing = "read it") {
    try {
        return read();
    } catch (const std::bad_alloc& e) {
        raiseOutOfMemory(source, e.what(), nullptr, doing);
    } catch (const Failure& f) {
        if (!isOutOfMemory(f)) throw;
        const std::string& message = f.message().value_or("");
        if (dynamic_cast<const OutOfMemoryError*>(&f) != nullptr && message.starts_with(source + ": ")) throw;
        raiseOutOfMemory(source, message, f.clone(), doing);
    }
}

// A std::exception that is no Failure, seen as one: std::bad_alloc becomes
// "jsem.OutOfMemoryError", anything else "jsem.InternalError", with what() as
// the message. Used where a report of an arbitrary exception is printed.
std::shared_ptr<const Failure> asFailure(const std::exception& e);

} // namespace jsem
