// What the variable-list searchers share: the monitoring level and progress
// output, the log buffer and the slot functions (ZuOptSearcher), the lowest
// energy seen and the values that produced it (ZuMinSearcher), and the
// trivial searcher that only evaluates the energy (ZuEFuncCalculator).
//
// Slots of every valiable variable: 0 (STK_OPT) the result of the last
// search, 1 (STK_MIN) the value at the lowest energy seen; 2 to 5 belong to
// the searcher at hand. Fixed variables get no slots and never change.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "jsem/Object.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/optSearcher2/ZuXData.hpp"

namespace zupkg::tk::optSearcher2 {

using fund::oline3::ZuObjLine;

// The text collected by appendLog; appends hold its lock.
struct ZuSearchLog {
    std::mutex lock;
    std::string text;
};

class ZuOptSearcher : public jsem::Object {
public:
    static constexpr int32_t STK_OPT = 0;

    // Created by the first appendLog; a clone shares it.
    std::shared_ptr<ZuSearchLog> log;

    virtual ZuSearchLog& appendLog(const std::optional<std::string>& text);
    virtual void reset() = 0;
    virtual int32_t searchingTimes() const = 0;
    virtual void setMonitoringLevel(int32_t level) { _monitoringLevel = level; }
    int32_t monitoringLevel() const { return _monitoringLevel; }
    // Runs the search and leaves the variables at its result.
    virtual double start(ZuEnergyFunction& efunc, const ZuObjLine& variables) = 0;
    // A member-wise copy; it shares the log.
    virtual std::shared_ptr<ZuOptSearcher> clone() const = 0;

    // Written to the debug print stream only at a monitoring level above 0.
    void print(const std::string& text) const;
    void println(const std::string& text) const;

    // Each skips absent entries and fixed variables.
    static void cleanStacks(const ZuObjLine& variables);
    static void pushValuesToStacks(int32_t index, const ZuObjLine& variables);
    static void popValuesFromStacks(int32_t index, const ZuObjLine& variables);

    std::string toString() const override;

private:
    int32_t _monitoringLevel = 0;
};

class ZuMinSearcher : public ZuOptSearcher {
public:
    static constexpr double ENERGY_INFINITY = 1e100;
    static constexpr double EPS = 1e-100;
    static constexpr int32_t STK_MIN = 1;

    // Evaluates the energy; a strictly lower one than seen so far (NaN never
    // is) becomes the minimum and the variables' values go to slot STK_MIN.
    virtual double checkMinEnergy(ZuEnergyFunction& efunc, const ZuObjLine& variables,
                                  const jsem::ObjectRef& extra);
    virtual double getMinEnergy() const { return _minEnergy; }
    void reset() override { _minEnergy = ENERGY_INFINITY; }

    std::string toString() const override;

private:
    double _minEnergy = ENERGY_INFINITY;
};

class ZuEFuncCalculator : public ZuMinSearcher {
public:
    double start(ZuEnergyFunction& efunc, const ZuObjLine& variables) override;
    int32_t searchingTimes() const override { return 0; }
    std::shared_ptr<ZuOptSearcher> clone() const override {
        return std::make_shared<ZuEFuncCalculator>(*this);
    }
};

} // namespace zupkg::tk::optSearcher2
