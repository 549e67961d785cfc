// Binary matrix files read into the dense, sparse and diagonal kinds.
#include "FuzzSupport.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::mmatrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        jsem::DataInputStream in(size % 2 == 0 ? std::make_unique<jsem::MemoryInputStream>(bytes)
                                               : fuzz::streamOfUnknownLength(bytes));
        // Halving first makes the matrix kind independent of the parity that chose the stream, so
        // all six pairings can occur. A size of 8 gives the memory stream with the sparse kind,
        // and 9 gives the same kind from a stream of unknown length.
        switch (size / 2 % 3) {
        case 0: {
            ZuMMatrixImpl m;
            m.read(in);
            break;
        }
        case 1: {
            ZuLargeSparseMMatrixSF m;
            m.read(in);
            break;
        }
        default: {
            ZuDiagonalMatrix m;
            m.read(in);
            break;
        }
        }
    });
    return 0;
}
