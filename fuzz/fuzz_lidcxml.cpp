// LIDC annotation XML: the readings, nodules and outlines read into
// records, each then written as the rows of the nodule table.
#include <map>

#include "FuzzSupport.hpp"
#include "kvpkg/util/KvXMLtoCSV.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchFile("in.xml", fuzz::bytesOf(data, size));
    // Slice positions as a converted series gives them.
    static const std::map<double, int32_t> slices = [] {
        std::map<double, int32_t> m;
        for (int32_t z = 0; z < 64; ++z)
            m[z * 2.5] = z;
        return m;
    }();
    fuzz::guarded([&] {
        kvpkg::util::KvXMLtoCSV reader("fid");
        reader.ReadXML(path, "LIDC", slices);
        std::string out;
        for (const auto& record : reader.cdlist)
            record.writeFile(out);
    });
    return 0;
}
