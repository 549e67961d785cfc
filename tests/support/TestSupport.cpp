#include "support/TestSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::filesystem::path dataPath(const std::string& relative) {
    const char* root = std::getenv("ZU_TEST_DATA");
    // ctest runs the tests in tests/, where the data folder is.
    std::filesystem::path base = root != nullptr ? root : "data";
    return base / relative;
}

std::vector<std::vector<std::string>> readTsv(const std::string& relative) {
    std::ifstream in(dataPath(relative), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + dataPath(relative).string());
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        auto p = std::filesystem::temp_directory_path() / ("zutest-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
        if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string kindOf(const jsem::ObjectRef& v) {
    if (!v) return "none";
    const jsem::Object* o = v.get();
    if (dynamic_cast<const jsem::Boolean*>(o)) return "Z" + v->toString();
    if (dynamic_cast<const jsem::Byte*>(o)) return "B" + v->toString();
    if (dynamic_cast<const jsem::Short*>(o)) return "S" + v->toString();
    if (dynamic_cast<const jsem::Integer*>(o)) return "I" + v->toString();
    if (dynamic_cast<const jsem::Long*>(o)) return "L" + v->toString();
    if (dynamic_cast<const jsem::Float*>(o)) return "F" + v->toString();
    if (dynamic_cast<const jsem::Double*>(o)) return "D" + v->toString();
    if (dynamic_cast<const jsem::String*>(o)) return "T" + v->toString();
    return "?" + v->toString();
}

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace testsupport
