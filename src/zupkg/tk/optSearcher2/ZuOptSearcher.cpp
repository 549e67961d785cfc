/*
 * Moves values between the variables and their stack slots and keeps the lowest energy in step
 * with the slot that holds its point. Searchers evaluate through checkMinEnergy, which fills
 * STK_MIN, and later pop a slot to put the variables at a stored point.
 */
#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"

#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::tk::optSearcher2 {

using fund::debug::ZuDebug;

// An absent text is appended as the word null. The lock is released on return, so a caller reading
// the returned log's text must take it again.
ZuSearchLog& ZuOptSearcher::appendLog(const std::optional<std::string>& text) {
    if (!log) {
        log = std::make_shared<ZuSearchLog>();
        log->text.reserve(16);
    }
    std::lock_guard<std::mutex> hold(log->lock);
    log->text += text.value_or("null");
    return *log;
}

void ZuOptSearcher::print(const std::string& text) const {
    if (_monitoringLevel > 0) ZuDebug::print(text);
}

void ZuOptSearcher::println(const std::string& text) const {
    if (_monitoringLevel > 0) ZuDebug::print(text + fund::io::ZuIOMacro::LSEP);
}

void ZuOptSearcher::cleanStacks(const ZuObjLine& variables) {
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        if (x != nullptr && x->isValiable()) x->cleanStack();
    }
}

void ZuOptSearcher::pushValuesToStacks(int32_t index, const ZuObjLine& variables) {
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        if (x != nullptr && x->isValiable()) x->setStack(index, x->getValue());
    }
}

// The slot must have been pushed before. Values go back through setValue, so the variable's own
// checks apply to them.
void ZuOptSearcher::popValuesFromStacks(int32_t index, const ZuObjLine& variables) {
    const int32_t n = variables.size();
    for (int32_t i = 0; i < n; ++i) {
        ZuXData* x = xdataAt(variables, i);
        if (x != nullptr && x->isValiable()) x->setValue(x->getStack(index));
    }
}

std::string ZuOptSearcher::toString() const {
    return Object::toString() + ",opt_searcher," + className() + ",monitorLevel," +
           std::to_string(_monitoringLevel);
}

// The stored minimum starts at 1e100, so an energy at or above that leaves STK_MIN unwritten. The
// minimum outlives a search until reset.
double ZuMinSearcher::checkMinEnergy(ZuEnergyFunction& efunc, const ZuObjLine& variables,
                                     const jsem::ObjectRef& extra) {
    const double e = efunc.efunc(variables, extra);
    if (e < _minEnergy) {
        _minEnergy = e;
        pushValuesToStacks(STK_MIN, variables);
    }
    return e;
}

std::string ZuMinSearcher::toString() const {
    return ZuOptSearcher::toString() + ",minEnergy," + jsem::numberText(_minEnergy);
}

// Pushes first so that STK_MIN holds the current point even when the energy is not below a minimum
// kept from earlier.
double ZuEFuncCalculator::start(ZuEnergyFunction& efunc, const ZuObjLine& variables) {
    pushValuesToStacks(STK_MIN, variables);
    return checkMinEnergy(efunc, variables, nullptr);
}

} // namespace zupkg::tk::optSearcher2
