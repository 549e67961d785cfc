// Outside native libraries loaded by name at run time. A name such as
// "ZuNLib" is looked up as "libZuNLib.so" on the loader's normal search path
// only (LD_LIBRARY_PATH, the cache, the system folders): never the current
// folder or a folder named by data, so no scene or script can bring code in.
#pragma once

#include <memory>
#include <string>

namespace jsem {

class NativeLibrary {
public:
    // Loads the library; a name that is not a plain identifier, or a library
    // the loader cannot find or open, raises LinkError naming it.
    static std::shared_ptr<const NativeLibrary> load(const std::string& name);
    ~NativeLibrary();
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    const std::string& name() const { return name_; }
    // The address of a routine with C linkage; LinkError when it is missing.
    void* symbol(const std::string& routine) const;
    // The same, cast to the routine's C type: library.function<long(const short*, int)>("ssd").
    template <class Signature> Signature* function(const std::string& routine) const {
        return reinterpret_cast<Signature*>(symbol(routine));
    }

private:
    NativeLibrary(std::string name, void* handle) : name_(std::move(name)), handle_(handle) {}
    std::string name_;
    void* handle_;
};

} // namespace jsem
