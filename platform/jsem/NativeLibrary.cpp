/*
 * Opens a shared library by checked name and hands out the addresses of its routines. The shared
 * owner closes the handle when the last reference goes, so a routine's address must not be used
 * after that.
 */
#include "jsem/NativeLibrary.hpp"

#include <dlfcn.h>

#include <cctype>

#include "jsem/Failure.hpp"

namespace jsem {

namespace {

bool plainName(const std::string& name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return name.find("..") == std::string::npos;
}

// dlerror clears the message it returns, so this is called once per failure.
std::string loaderMessage() {
    const char* text = ::dlerror();
    return text ? text : "unknown reason";
}

} // namespace

std::shared_ptr<const NativeLibrary> NativeLibrary::load(const std::string& name) {
    if (!plainName(name))
        throw LinkError("no native library named \"" + name + "\" may be loaded");
    // Without a slash the loader searches only its own path list.
    const std::string file = "lib" + name + ".so";
    ::dlerror();
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load, not a later
    // call.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw LinkError("no " + name + " in the library path: " + loaderMessage());
    return std::shared_ptr<const NativeLibrary>(new NativeLibrary(name, handle));
}

NativeLibrary::~NativeLibrary() {
    if (handle_)
        ::dlclose(handle_);
}

void* NativeLibrary::symbol(const std::string& routine) const {
    ::dlerror();
    void* at = ::dlsym(handle_, routine.c_str());
    if (!at)
        throw LinkError(name_ + ": no routine " + routine + ": " + loaderMessage());
    return at;
}

} // namespace jsem
