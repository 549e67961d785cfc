// Small energies and a debug-output capture for the minimiser tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/DebugSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/optSearcher2/ZuXData.hpp"

namespace search_test {

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::oline3::ZuSimpleObjLine;
using zupkg::tk::optSearcher2::ZuXData;
using zupkg::tk::optSearcher2::ZuXDataImpl;

// Debug output goes to a string for the life of the object.
using DebugCapture = testsupport::QuietDebug;

// An energy of the variables' values that records every point it is asked.
class Energy : public zupkg::tk::optSearcher2::ZuEnergyFunction {
public:
    explicit Energy(std::function<double(const std::vector<double>&)> fn) : fn_(std::move(fn)) {}
    double efunc(const zupkg::fund::oline3::ZuObjLine& variables, const jsem::ObjectRef&) override {
        std::vector<double> x;
        for (int32_t i = 0; i < variables.size(); ++i)
            x.push_back(jsem::as<ZuXData>(variables.get(i)).getValue());
        points.push_back(x);
        return fn_(x);
    }
    std::vector<std::vector<double>> points;

private:
    std::function<double(const std::vector<double>&)> fn_;
};

struct Variables {
    ZuSimpleObjLine list;
    std::vector<std::shared_ptr<ZuXDataImpl>> x;
    ZuXDataImpl& add(double value, double min, double max, double delta, bool valiable = true) {
        auto v = std::make_shared<ZuXDataImpl>(value, min, max, delta, valiable);
        x.push_back(v);
        list.add(v);
        return *v;
    }
    std::vector<double> values() const {
        std::vector<double> out;
        for (const auto& v : x)
            out.push_back(v->getValue());
        return out;
    }
};

} // namespace search_test
