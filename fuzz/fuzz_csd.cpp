// CSData documents: text of keyed rows parsed with the sample row types
// registered, linked, then printed back; from text and from a file.
#include "FuzzSupport.hpp"
#include "zupkg/fund/csd/ZuCSData.hpp"
#include "zupkg/fund/csd/sample2/sample2.hpp"

namespace csd = zupkg::fund::csd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        csd::ZuCSData doc;
        if (size % 2 == 0) {
            doc.register_(std::make_shared<csd::sample2::Root>());
            doc.register_(std::make_shared<csd::sample2::Triangle>());
            doc.register_(std::make_shared<csd::sample2::Point>());
            doc.register_(std::make_shared<csd::sample2::Gravity>());
            doc.parse(bytes, nullptr);
        } else {
            doc.read(fuzz::scratchFile("in.csd", bytes));
        }
        std::string out;
        doc.toAppendable(out, std::nullopt);
        (void)doc.searchFor("a");
    });
    return 0;
}
