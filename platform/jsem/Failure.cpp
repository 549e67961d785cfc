#include "jsem/Failure.hpp"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <unordered_map>

namespace jsem {

namespace {
constexpr int kMaxFrames = 64;

std::string demangled(const char* symbol) {
    int status = 0;
    char* text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    std::string out = status == 0 && text != nullptr ? text : symbol;
    std::free(text);
    // The standard library spells a string at length: keep reports short.
    static const std::string longString =
        "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    for (size_t at = out.find(longString); at != std::string::npos; at = out.find(longString, at))
        out.replace(at, longString.size(), "std::string");
    for (size_t at = out.find("std::string >"); at != std::string::npos; at = out.find("std::string >", at))
        out.erase(at + 11, 1);
    return out;
}

// Debug information is taken from the loaded files themselves, never looked
// up elsewhere: printing a report must not reach out to a server named in the
// environment.
int noSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                        char**) {
    return -1;
}

// A source position as a person finds the file: relative names are taken
// from the folder the unit was compiled in.
std::string sourceText(Dwarf_Die* unit, const char* file, Dwarf_Word line) {
    if (file == nullptr || line == 0) return {};
    std::filesystem::path path = file;
    Dwarf_Attribute attribute;
    if (path.is_relative() && unit != nullptr)
        if (const char* dir = dwarf_formstring(dwarf_attr(unit, DW_AT_comp_dir, &attribute)))
            path = (std::filesystem::path(dir) / path).lexically_normal();
    return " (" + path.string() + ":" + std::to_string(line) + ")";
}

// The function a scope of the debug information stands for.
std::string scopeName(Dwarf_Die* scope) {
    Dwarf_Attribute attribute;
    for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name})
        if (const char* linkage = dwarf_formstring(dwarf_attr_integrate(scope, name, &attribute)))
            return demangled(linkage);
    const char* plain = dwarf_diename(scope);
    return plain != nullptr ? plain : "?";
}

// The process's loaded files and their symbols and line tables, read the
// first time a frame is printed and kept; read again when a frame lies in a
// file loaded since.
class Symbolizer {
public:
    // One text per function at the address: the functions inlined there,
    // innermost first, then the one the frame belongs to.
    std::vector<std::string> frameTexts(void* address) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reports come again and again from the same places (a reader's bad
        // elements, a walk's bad entries): each address is looked up once,
        // since a lookup scans a file's symbols.
        auto known = texts_.find(address);
        if (known == texts_.end()) known = texts_.emplace(address, lookUp(address)).first;
        return known->second;
    }

private:
    std::vector<std::string> lookUp(void* address) {
        const auto at = reinterpret_cast<Dwarf_Addr>(address);
        // A recorded frame is a return address: the call is the byte before.
        const Dwarf_Addr call = at - 1;
        Dwfl_Module* module = moduleOf(call);
        if (module == nullptr) return {fallbackText(address)};

        Dwarf_Addr bias = 0;
        Dwarf_Die* unit = dwfl_module_addrdie(module, call, &bias);
        int line = 0;
        const char* file = nullptr;
        if (Dwfl_Line* entry = dwfl_module_getsrc(module, call))
            file = dwfl_lineinfo(entry, nullptr, &line, nullptr, nullptr, nullptr);
        std::string where = sourceText(unit, file, line > 0 ? static_cast<Dwarf_Word>(line) : 0);

        std::vector<std::string> texts;
        Dwarf_Files* files = nullptr;
        size_t fileCount = 0;
        if (dwarf_getsrcfiles(unit, &files, &fileCount) != 0) files = nullptr;
        for (Dwarf_Die inlined : inlinedChain(unit, call - bias)) {
            texts.push_back(scopeName(&inlined) + where);
            // The caller's position is where this function was inlined.
            Dwarf_Attribute attribute;
            Dwarf_Word callFile = 0, callLine = 0;
            where.clear();
            if (files != nullptr &&
                dwarf_formudata(dwarf_attr(&inlined, DW_AT_call_file, &attribute), &callFile) == 0 &&
                dwarf_formudata(dwarf_attr(&inlined, DW_AT_call_line, &attribute), &callLine) == 0 &&
                callFile < fileCount)
                where = sourceText(unit, dwarf_filesrc(files, callFile, nullptr, nullptr), callLine);
        }

        std::string name;
        if (const char* symbol = dwfl_module_addrname(module, call)) name = demangled(symbol);
        if (name.empty()) {
            Dwarf_Addr start = 0;
            const char* loaded =
                dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
            std::string fileName =
                loaded != nullptr ? std::filesystem::path(loaded).filename().string() : "?";
            char offset[32];
            std::snprintf(offset, sizeof offset, "(+0x%llx)", static_cast<unsigned long long>(at - start));
            name = fileName + offset;
        }
        texts.push_back(name + where);
        return texts;
    }

    // The functions inlined at an address, innermost first. The scopes at an
    // address follow the innermost inlined function's own definition, so
    // each next caller is found from the scopes around the inlined copy.
    static std::vector<Dwarf_Die> inlinedChain(Dwarf_Die* unit, Dwarf_Addr address) {
        std::vector<Dwarf_Die> chain;
        if (unit == nullptr) return chain;
        Dwarf_Die* scopes = nullptr;
        const int n = dwarf_getscopes(unit, address, &scopes);
        for (int i = 0; i < n; ++i) {
            const int tag = dwarf_tag(&scopes[i]);
            if (tag == DW_TAG_subprogram) break;
            if (tag == DW_TAG_inlined_subroutine) {
                chain.push_back(scopes[i]);
                break;
            }
        }
        std::free(scopes);
        while (!chain.empty() && chain.size() < 64) {
            Dwarf_Die* around = nullptr;
            const int m = dwarf_getscopes_die(&chain.back(), &around);
            bool more = false;
            for (int i = 1; i < m; ++i) {
                const int tag = dwarf_tag(&around[i]);
                if (tag == DW_TAG_subprogram) break;
                if (tag == DW_TAG_inlined_subroutine) {
                    chain.push_back(around[i]);
                    more = true;
                    break;
                }
            }
            std::free(around);
            if (!more) break;
        }
        return chain;
    }

    Dwfl_Module* moduleOf(Dwarf_Addr address) {
        if (dwfl_ != nullptr)
            if (Dwfl_Module* module = dwfl_addrmodule(dwfl_, address)) return module;
        report();
        return dwfl_ != nullptr ? dwfl_addrmodule(dwfl_, address) : nullptr;
    }

    void report() {
        static const Dwfl_Callbacks callbacks = {
            .find_elf = dwfl_linux_proc_find_elf,
            .find_debuginfo = noSeparateDebugInfo,
            .section_address = nullptr,
            .debuginfo_path = nullptr,
        };
        if (dwfl_ != nullptr) dwfl_end(dwfl_);
        dwfl_ = dwfl_begin(&callbacks);
        if (dwfl_ == nullptr) return;
        dwfl_report_begin(dwfl_);
        const bool reported = dwfl_linux_proc_report(dwfl_, ::getpid()) == 0;
        if (dwfl_report_end(dwfl_, nullptr, nullptr) != 0 || !reported) {
            dwfl_end(dwfl_);
            dwfl_ = nullptr;
        }
    }

    // Where the files cannot be read: the loader's own view of the address.
    static std::string fallbackText(void* address) {
        std::string text;
        if (char** symbols = backtrace_symbols(&address, 1)) {
            text = symbols[0];
            std::free(symbols);
        }
        if (text.empty()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", address);
            text = buf;
        }
        return text;
    }

    std::mutex mutex_;
    Dwfl* dwfl_ = nullptr;
    std::unordered_map<void*, std::vector<std::string>> texts_;
};

std::vector<std::string> frameTexts(void* address) {
    // Kept to the end of the process: a report may be printed from an exit path.
    static auto* symbolizer = new Symbolizer();
    return symbolizer->frameTexts(address);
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
        for (void* frame : f->frames_)
            for (const std::string& text : frameTexts(frame)) {
                out += "\tat ";
                out += text;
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
