// Powell's direction-set method without derivatives: each iteration
// minimises the energy along every direction of a set in turn by a
// golden-section line search, then may replace the direction of largest
// decrease by the iteration's overall displacement. The directions start as
// the unit vectors of the valiable variables; line searches are bracketed in
// whole multiples of the variables' mean delta so that they never leave the
// domains. Directions are single-precision vectors.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher2 {

class ZuPowellMethod : public ZuMinSearcher {
public:
    using ZuMVectorImpl = fund::mmatrix::ZuMVectorImpl;
    using Directions = std::vector<std::shared_ptr<ZuMVectorImpl>>;

    static constexpr double INIT_VALUE_MAX_maxΔf = 0.0;
    static constexpr int32_t STK_P0 = 2;
    static constexpr int32_t STK_MOVETO = 3;
    static constexpr int32_t STK_EFUNC_CURR = 4;
    static constexpr int32_t STK_UPDATE_NEXT = 5;

    int32_t iterationTimesPowell = 1000;
    int32_t iterationTimesGolden = 100;
    double convergentEnergyRatioPowell = 1e-8;
    double convergentXValueRatioGolden = 1e-8;
    int32_t maxShiftTimesForDeltaInLine = 10;
    int32_t printFrequency = 1;

    double start(ZuEnergyFunction& efunc, const ZuObjLine& all) override;
    int32_t searchingTimes() const override { return iterationTimesPowell; }
    std::shared_ptr<ZuOptSearcher> clone() const override { return std::make_shared<ZuPowellMethod>(*this); }
    std::string toString() const override;

    // The line search along u on the bracket ax, bx, cx: {energy, t}. The
    // variables are left where they were. The same array every time.
    virtual const std::array<double, 2>& golden(double ax, double bx, double cx, const ZuObjLine& moving,
                                                const ZuObjLine& all, ZuEnergyFunction& efunc,
                                                const jsem::ObjectRef& extra, const ZuMVectorImpl& u);
    virtual bool isConvergent(double a, double b) const;

private:
    bool distanceBtwnX0AndX3IsShort(double x0, double x1, double x2, double x3, double scale) const;
    double efuncValueAt(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                        const jsem::ObjectRef& extra, const ZuMVectorImpl& u, double t);
    void modifiedPowell(const ZuObjLine& all, ZuEnergyFunction& efunc, const jsem::ObjectRef& extra);
    bool moveTo(const ZuObjLine& moving, const ZuMVectorImpl& u, double t, bool checkOnly);
    void printEnergyPowell(int32_t i, double e) const;
    double stepAlongOneUVector(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                               const jsem::ObjectRef& extra, const ZuMVectorImpl& u, int32_t i);
    double stepByUVectors(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                          const jsem::ObjectRef& extra, double e0, const Directions& directions);
    static Directions unitVectors(int32_t n);
    double updateUVector(const ZuObjLine& moving, const ZuObjLine& all, ZuEnergyFunction& efunc,
                         const jsem::ObjectRef& extra, double f0, double fN, Directions& directions);

    double maxΔf = 0;
    int32_t iAtMaxΔf = -1;
    double deltaAve = 0;
    std::shared_ptr<ZuMVectorImpl> uN0_used_in_updateUVector;
    std::array<double, 2> minEnergyAndItsX{0, 0};
    int32_t dimensionUVector = 0;
    int32_t timesOfOutingRange = 0;
};

} // namespace zupkg::tk::optSearcher2
