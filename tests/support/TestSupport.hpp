// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "jsem/Object.hpp"

namespace testsupport {

// A file under tests/data (the folder is passed in ZU_TEST_DATA).
std::filesystem::path dataPath(const std::string& relative);

// The rows of a tab-separated oracle table, comment lines ('#') skipped.
std::vector<std::vector<std::string>> readTsv(const std::string& relative);

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& bytes);

// A decoded cell's kind and text: "none", or a letter and the value's text
// (Z truth value, B byte, S short, I int, L long, F float, D double, T text).
std::string kindOf(const jsem::ObjectRef& value);

// Bytes from hexadecimal text and back.
std::string fromHex(const std::string& hex);
std::string toHex(const std::string& bytes);

} // namespace testsupport
