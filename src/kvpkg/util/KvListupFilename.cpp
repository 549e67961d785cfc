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
    for (const auto& entry : it)
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> KvListupFilename::getName(const std::string& dir) {
    std::vector<std::string> paths;
    for (const std::string& name : getNameOnly(dir))
        paths.push_back(dir + "/" + name);
    return paths;
}

} // namespace kvpkg::util
