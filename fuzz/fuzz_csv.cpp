// CSV tables, comma- and blank-separated, plain and gzipped.
#include "FuzzSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        zupkg::fund::csv2::ZuCsvImpl table;
        // The length picks the form, so seed files stay plain tables: 6 bytes are read as
        // comma-separated, 7 as blank-separated and 8 as gzipped comma-separated text.
        switch (size % 3) {
        case 0:
            table.readCommaSeparatedCsv(fuzz::scratchFile("in.csv", bytes));
            break;
        case 1:
            table.readSpaceSeparatedCsv(fuzz::scratchFile("in.txt", bytes));
            break;
        default:
            table.readCommaSeparatedCsv(fuzz::scratchFile("in.csv.gz", fuzz::gzipped(bytes)));
            break;
        }
    });
    return 0;
}
