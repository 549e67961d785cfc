// A Metropolis sampler over search variables: one variable at a time takes a
// Gaussian step, accepted when it lowers the energy and otherwise with
// probability exp(-(E' - E) / T). After a burn-in it accumulates, per
// variable, the number, sum and sum of squares of the visited values and
// ends with every variable at the mean of its samples. Energies must not be
// negative. Equal seeds give equal runs.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "jsem/Random48.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"

namespace zupkg::tk::optSearcher2 {

class ZuMarkovChainMonteCarloMethod : public ZuMinSearcher {
public:
    using Seeds = std::array<int64_t, 3>;

    static constexpr int32_t STK_NUM = 2;
    static constexpr int32_t STK_SUM = 3;
    static constexpr int32_t STK_SSUM = 4;
    static constexpr Seeds RANDOM_SEED{10282021, 290238021, 10282021};

    // The number of steps; searchingTimes() answers it (the operation takes
    // the plain name, so the field has an underscore).
    int32_t searchingTimes_ = 1000000;
    int32_t ignoringTimes = 10000;
    double deltaAmplification = 1.0;
    double temperatureForEnergyDiff = 0.001;
    std::shared_ptr<std::array<double, 2>> acceptanceRange =
        std::make_shared<std::array<double, 2>>(std::array<double, 2>{0.1, 0.9});
    int32_t shuffleTimesRatio = -10000;
    int32_t printFrequency = 1000;

    ZuMarkovChainMonteCarloMethod() { initRandoms(std::nullopt); }

    // Returns the energy at the means, where the variables end.
    double start(ZuEnergyFunction& efunc, const ZuObjLine& variables) override;
    // No seeds: generators seeded from the clock, each different.
    virtual void initRandoms(const std::optional<Seeds>& seeds);
    virtual void reset(const std::optional<Seeds>& seeds);
    void reset() override { reset(std::nullopt); }
    int32_t searchingTimes() const override { return searchingTimes_; }
    std::shared_ptr<ZuOptSearcher> clone() const override {
        return std::make_shared<ZuMarkovChainMonteCarloMethod>(*this);
    }
    std::string toString() const override;

private:
    void chkAcceptanceRatio(double accepted, double rejected);
    // The energy with the minimum bookkeeping; a negative one fails.
    double chkEnergy(ZuEnergyFunction& efunc, const ZuObjLine& variables);
    void printEnergy(int32_t now, double nextE, double currE, double cost) const;
    void setStacks(const ZuObjLine& variables) const;
    void shuffle(ZuObjLine& variables, int32_t count);

    std::shared_ptr<jsem::Random48> randomXData;
    std::shared_ptr<jsem::Random48> randomProb;
    std::shared_ptr<jsem::Random48> randomShuffle;
    int32_t occurrenceTimesOfAcceptanceBelow = 0;
    int32_t occurrenceTimesOfAcceptanceBeyond = 0;
};

} // namespace zupkg::tk::optSearcher2
