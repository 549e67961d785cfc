// Gzipped object streams: the stream header, then the serial form of tables,
// matrices and boxed values.
#include "FuzzSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        zupkg::fund::csv2::ZuCsvImpl::registerSerialTypes();
        zupkg::fund::mmatrix::ZuAbstMMatrix::registerSerialTypes();
        return true;
    }();
    (void)registered;
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        std::unique_ptr<jsem::InputStream> in =
            fuzz::streamOfUnknownLength(size % 2 == 0 ? fuzz::gzipped(bytes) : bytes);
        (void)zupkg::fund::io::ZuIOMacro::readGZippedSerializedObject(*in);
    });
    return 0;
}
