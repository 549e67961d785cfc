#include "kvpkg/util/KvListupFilename.hpp"

#include <filesystem>
#include <system_error>

#include "jsem/Failure.hpp"

namespace kvpkg::util {

std::vector<std::string> KvListupFilename::getNameOnly(const std::string& dir) {
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error) throw jsem::NullReference(dir + " cannot be listed as a folder (" + error.message() + ")");
    std::vector<std::string> names;
    // A listing that breaks off half way (an increment that fails ends the
    // iteration) fails as a whole, naming the folder.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) throw jsem::IOError(dir + " could not be listed to its end (" + error.message() + ")");
    return names;
}

std::vector<std::string> KvListupFilename::getName(const std::string& dir) {
    std::vector<std::string> paths;
    for (const std::string& name : getNameOnly(dir))
        paths.push_back(dir + "/" + name);
    return paths;
}

} // namespace kvpkg::util
