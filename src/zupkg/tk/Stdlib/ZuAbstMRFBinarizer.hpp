// The framework of a Markov-random-field binarisation of a volume, relaxed
// to probabilities: voxel i gets x_i in (0, 1), the chance of label 1, and
//   E(x) = sum_i alpha (g0 + x_i (g1 - g0)) + gamma (-ln x_i - ln(1 - x_i))
//        + beta sum over the neighbours j of i [h00 + x_i (h10 - h00)
//          + x_j (h01 - h00) + x_i x_j (h11 - h10 - h01 + h00)]
// is minimised by a vector minimiser from x = 0.5. A subclass gives the
// unary cost g and the pair cost h; the framework gives E, its full
// gradient and its (symmetric) second-derivative matrix.
//
// Neighbours are the offsets of neighbor(), forward ones by default, each
// pair visited once. A neighbour outside the volume along any axis is
// skipped, so no pair wraps across the end of a row or a slice.
//
// Not re-entrant: the call counters are process-wide and unlocked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"
#include "zupkg/tk/optSearcher3/ZuOptSearcher.hpp"

namespace zupkg::tk::Stdlib {

class ZuAbstMRFBinarizer : public optSearcher3::ZuEnergyFunctionMD {
public:
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuMVector = fund::mmatrix::ZuMVector;
    using Offsets = std::vector<std::vector<int32_t>>;

    static constexpr double EPS_DOMAIN = 0.00001;
    static constexpr int32_t L0 = 0;
    static constexpr int32_t L1 = 1;
    static const Offsets DEFAULT_NEIGHBOR;
    // Calls of f and df since the process started.
    static inline int64_t n_f = 0;
    static inline int64_t n_df = 0;

    // The second-derivative matrix at the point last given to d2f, each
    // element computed when read. Its sizes stay 0; it cannot be set.
    class ZuAMRFBMtx : public fund::mmatrix::ZuAbstMMatrix {
    public:
        explicit ZuAMRFBMtx(const ZuAbstMRFBinarizer& binarizer) : _binarizer(&binarizer) {}

        using ZuAbstMMatrix::getValue;
        using ZuAbstMMatrix::setValue;
        // gamma (1 / x_i^2 + 1 / (1 - x_i)^2) on the diagonal; beta (h11 -
        // h10 - h01 + h00) of the pair where i and j are neighbours (either
        // way round), summed over the offsets that make them so; else 0.
        double getValue(int32_t i, int32_t j) const override;
        // Hands a ZuException to ZuDebug::treatException; changes nothing.
        void setValue(int32_t i, int32_t j, double value) override;
        const char* serialName() const override { return "zupkg.tk.Stdlib.ZuAbstMRFBinarizer$ZuAMRFBMtx"; }
        // A view of a binariser's energy holds nothing to write: unsupported.
        void writeSerial(jsem::SerialWriter& out) const override;

    protected:
        std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override;

    private:
        friend class ZuAbstMRFBinarizer;
        const ZuAbstMRFBinarizer* _binarizer;
        std::vector<double> xx;
    };

    ZuAbstMRFBinarizer(std::shared_ptr<const fund::voxels::ZuConstVoxels> data, double alpha, double beta,
                       double gamma);
    ~ZuAbstMRFBinarizer() override = default;

    // The cost of voxel i (0 .. n - 1) taking the label L0 or L1.
    virtual double g(int32_t i, int32_t label) const = 0;
    // The cost of voxel i and its neighbour j taking these labels.
    virtual double h(int32_t i, int32_t j, int32_t labelI, int32_t labelJ) const = 0;

    const fund::voxels::ZuConstVoxels& getData() const { return *data; }
    // Rows of three offsets (dx, dy, dz).
    virtual const Offsets& neighbor() const { return DEFAULT_NEIGHBOR; }

    // +infinity when a component lies outside [EPS_DOMAIN, 1 - EPS_DOMAIN].
    double f(const ZuConstMVector& x) override;
    ZuMVector* df(const ZuConstMVector& x, ZuMVector& out) override;
    // out must be a ZuAMRFBMtx of this binariser (else a type mismatch).
    ZuMMatrix* d2f(const ZuConstMVector& x, ZuMMatrix& out) override;

    // Minimises from 0.5 everywhere and returns the probabilities as a BP32
    // image of reals; the call counts go to the debug stream.
    static std::shared_ptr<fund::voxels::ZuVoxels> start(ZuAbstMRFBinarizer& binarizer,
                                                         optSearcher3::ZuMinSearcherMD& searcher);
    // rint(value * factor), halves to even, in an image of the depth.
    static std::shared_ptr<fund::voxels::ZuVoxels>
    f2i(const fund::voxels::ZuConstVoxels& voxels, fund::voxels::ZuConstVoxels::Depth depth, double factor);

protected:
    std::shared_ptr<const fund::voxels::ZuConstVoxels> data;
    double alpha;
    double beta;
    double gamma;

private:
    int64_t count() const;
    // The neighbour of voxel i by the offset, or -1 outside the volume.
    int64_t neighbourOf(int64_t i, const std::vector<int32_t>& offset) const;
    void checkPoint(const ZuConstMVector& x) const;
    double pairCurvature(int32_t i, int32_t j) const;
};

} // namespace zupkg::tk::Stdlib
