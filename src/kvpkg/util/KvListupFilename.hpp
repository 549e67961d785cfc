// A folder's entry names in the file system's order.
#pragma once

#include <string>
#include <vector>

namespace kvpkg::util {

class KvListupFilename {
public:
    // dir + "/" + name for each entry; a path that is no folder fails.
    static std::vector<std::string> getName(const std::string& dir);
    // The bare names.
    static std::vector<std::string> getNameOnly(const std::string& dir);
};

} // namespace kvpkg::util
