/*
 * Checks the variable type the searches work on and the bookkeeping they inherit. A variable
 * carries a value, a domain, a step and numbered slots in which searches save values. The minimum
 * searcher stores the best point in one of those slots as energies are checked, and the static
 * slot functions save and restore a whole list of variables. Several checks depend on state left
 * by the lines before them, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SearchTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"
#include "zupkg/tk/optSearcher2/ZuXData.hpp"

using namespace zupkg::tk::optSearcher2;
using namespace search_test;

using testsupport::messageOf;

TEST(ZuXDataImpl, SlotsGrowToTheIndexPlusTwoAndKeepWhatWasInUse) {
    ZuXDataImpl x;
    EXPECT_EQ(x.stackSize(), 0);
    EXPECT_THROW(x.getStack(0), jsem::IndexError);
    // Index 4 makes an array of 4 + 2 = 6 slots, but only 5 count as in use: the highest index
    // written plus one. Writing a lower slot afterwards leaves that count alone.
    x.setStack(4, 1.5);
    EXPECT_EQ(x.getStackArray()->size(), 6u);
    EXPECT_EQ(x.stackSize(), 5);
    x.setStack(0, 2.0);
    EXPECT_EQ(x.stackSize(), 5);
    EXPECT_EQ(x.getStack(4), 1.5);
    EXPECT_EQ(x.getStack(5), 0.0); // the bound is the array, not the size in use

    // A clone copies only the slots in use and owns them.
    auto copy = x.clone();
    EXPECT_EQ(copy->stackSize(), 5);
    EXPECT_THROW(copy->getStack(5), jsem::IndexError);
    // The write goes to the clone's own array, so the original must still read 2 in the same slot.
    copy->setStack(0, 9.0);
    EXPECT_EQ(x.getStack(0), 2.0);
    x.cleanStack();
    EXPECT_EQ(x.clone()->stackSize(), 0);

    auto adopted = std::make_shared<std::vector<double>>(std::vector<double>{1, 2, 3});
    // The array is adopted and not copied, so a later write through the caller's pointer shows in
    // the variable. All three of its slots count as in use.
    x.setStackArray(adopted);
    (*adopted)[1] = 7;
    EXPECT_EQ(x.getStack(1), 7.0);
    EXPECT_EQ(x.stackSize(), 3);
}

TEST(ZuXDataImpl, DomainAndDeltaRulesWithTheirMessages) {
    ZuXDataImpl x(0.5, 0, 1, 0.1);
    EXPECT_EQ(messageOf([&] { x.setValue(2.0); }), "2.0 is not in 0.0, 1.0");
    // A refused value leaves the old one in place.
    EXPECT_EQ(x.getValue(), 0.5);
    EXPECT_TRUE(x.checkValue(std::numeric_limits<double>::quiet_NaN()));
    // This setter skips the domain check only; a fixed variable still refuses it, as the end of
    // this test shows.
    x.setUncheckedValue(5.0);
    EXPECT_EQ(x.getValue(), 5.0);
    // adjustValue puts an outside value 1e-10 inside the nearer bound, while accommodateValue puts
    // it on the bound itself: -3 becomes 1e-10 with the first and 0 with the second.
    EXPECT_EQ(x.adjustValue(-3), 1e-10);
    EXPECT_EQ(x.accommodateValue(-3), 0.0);
    EXPECT_EQ(x.adjustValue(3), 1 - 1e-10);

    EXPECT_EQ(messageOf([&] { x.setDelta(0); }), "delta = 0.0");
    // NaN is neither positive nor negative, so the rule has to be that a step is greater than
    // zero; a test for zero or less would let it in.
    EXPECT_THROW(x.setDelta(std::nan("")), ZuInvalidDeltaException);
    EXPECT_EQ(x.getDelta(), 0.1);
    EXPECT_THROW(x.setMinMaxDelta(-5, 5, -1), ZuInvalidDeltaException);
    EXPECT_EQ(x.getMin(), -5.0); // the domain is kept when the delta is refused
    EXPECT_EQ(x.getMax(), 5.0);

    ZuXDataImpl fixed(0.5, 0, 1, 0.1, false);
    const std::string m = messageOf([&] { fixed.setValue(0.7); });
    // The text after the @ sign is not compared, so the message is checked in two pieces, its
    // beginning and the state that follows.
    EXPECT_EQ(m.rfind("not valiable : zupkg.tk.optSearcher2.ZuXDataImpl@", 0), 0u) << m;
    EXPECT_NE(m.find("\n\tx= 0.5 in 0.0 1.0\n\tdelta= 0.1\n\tisFixed\n\tstacks= 0"), std::string::npos) << m;
    EXPECT_THROW(fixed.setUncheckedValue(0.7), ZuXDataDomainException);
    EXPECT_EQ(fixed.getValue(), 0.5);
}

TEST(ZuMinSearcher, TheFirstPointToReachAMinimumKeepsIt) {
    Variables v;
    v.add(1, -10, 10, 1);
    v.add(2, -10, 10, 1, false);
    // A constant energy makes every point a tie, so what the slot holds depends only on which
    // point came first.
    Energy e([](const std::vector<double>&) { return 5.0; });
    ZuEFuncCalculator calc;
    EXPECT_EQ(calc.start(e, v.list), 5.0);
    EXPECT_EQ(calc.getMinEnergy(), 5.0);
    EXPECT_EQ(v.x[0]->getStack(ZuMinSearcher::STK_MIN), 1.0);
    EXPECT_EQ(v.x[1]->stackSize(), 0); // fixed variables get no slots
    v.x[0]->setValue(3);
    // An equal energy is no new minimum: slot 1 keeps the first point.
    EXPECT_EQ(calc.checkMinEnergy(e, v.list, nullptr), 5.0);
    EXPECT_EQ(v.x[0]->getStack(ZuMinSearcher::STK_MIN), 1.0);
    Energy nan([](const std::vector<double>&) { return std::nan(""); });
    // Without the reset the stored minimum would still be 5, and the check could not show that NaN
    // was turned down. NaN is less than nothing, so the minimum stays at ENERGY_INFINITY.
    calc.reset();
    calc.checkMinEnergy(nan, v.list, nullptr);
    EXPECT_EQ(calc.getMinEnergy(), ZuMinSearcher::ENERGY_INFINITY);

    calc.appendLog(std::string("a"));
    // An absent string is logged as the word null and not skipped, which is where the middle of
    // the expected text comes from.
    calc.appendLog(std::nullopt);
    auto copy = calc.clone();
    copy->appendLog(std::string("b"));
    EXPECT_EQ(calc.log->text, "anullb"); // a clone shares the log
    // The comparison starts at the first comma, so the leading part of the text is left out of it.
    EXPECT_EQ(calc.toString().substr(calc.toString().find(',')),
              ",opt_searcher,zupkg.tk.optSearcher2.ZuEFuncCalculator,monitorLevel,0,minEnergy,1.0E100");

    DebugCapture out;
    // println is silent at level 0, so only the call after the level was raised reaches the
    // captured text.
    calc.println("quiet");
    calc.setMonitoringLevel(1);
    calc.println("shown");
    EXPECT_EQ(out.text(), "shown\n");
}

TEST(ZuOptSearcher, SlotFunctionsSkipAbsentEntriesAndFailOnAForeignOne) {
    Variables v;
    v.add(1, -10, 10, 1);
    // A list may hold empty entries; saving, restoring and cleaning each have to pass over this
    // one.
    v.list.add(nullptr);
    ZuOptSearcher::pushValuesToStacks(3, v.list);
    EXPECT_EQ(v.x[0]->getStack(3), 1.0);
    // Changing the value after it was saved shows that the restore really writes: 4 goes back to
    // 1.
    v.x[0]->setValue(4);
    ZuOptSearcher::popValuesFromStacks(3, v.list);
    EXPECT_EQ(v.x[0]->getValue(), 1.0);
    ZuOptSearcher::cleanStacks(v.list);
    EXPECT_EQ(v.x[0]->stackSize(), 0);
    // An entry of another type is not skipped like an empty one but ends the call with a type
    // failure.
    v.list.add(jsem::box(3.0));
    EXPECT_THROW(ZuOptSearcher::pushValuesToStacks(0, v.list), jsem::TypeMismatch);
}
