// Named raw files. An input that begins with a line naming a raw file
// (sizes, type, order, offset) is read under that name; any other is read
// as the data of a small fixed name.
#include "FuzzSupport.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"

namespace {
// Whether the line names a raw file; a name that is no text names none.
bool nameFits(const std::string& name) {
    try {
        return zupkg::fund::nraw::ZuNamedRaw::checkFileName(name);
    } catch (const jsem::Failure&) {
        return false;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = fuzz::bytesOf(data, size);
    std::string name = "x_4_3_2_us_b_0.raw";
    size_t eol = bytes.find('\n');
    if (eol != std::string::npos && eol > 0 && eol < 64) {
        std::string first = bytes.substr(0, eol);
        if (first.find_first_of("/\\") == std::string::npos && first[0] != '.' &&
            first.find('\0') == std::string::npos && nameFits(first)) {
            name = first;
            bytes.erase(0, eol + 1);
        }
    }
    const std::string path = fuzz::scratchFile(name, bytes);
    fuzz::guarded([&] { (void)zupkg::fund::nraw::ZuNamedRaw::readRaw(path); });
    std::remove(path.c_str());
    return 0;
}
