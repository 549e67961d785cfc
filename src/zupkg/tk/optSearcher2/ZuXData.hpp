// A search variable of the variable-list minimisers: one real with a domain
// [min, max], a step length (delta), a flag telling whether a searcher may
// change it ("valiable"; otherwise it is fixed) and numbered value slots (the
// "stack") in which the searchers keep copies of the value. ZuXDataImpl is
// the implementation; ZuEnergyFunction is what the searchers minimise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Object.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::tk::optSearcher2 {

class ZuXData : public jsem::Object {
public:
    // The C library owns the name INFINITY, so the constant has a trailing
    // underscore.
    static constexpr double INFINITY_ = 1e10;
    static constexpr double DEFAULT_MIN_VALUE = -1e10;
    static constexpr double DEFAULT_MAX_VALUE = 1e10;
    static constexpr double DEFAULT_DELTA = 0.1;
    static constexpr double EPS = 1e-10;

    virtual double adjustValue(double x) const = 0;
    virtual bool checkValue() const = 0;
    virtual bool checkValue(double x) const = 0;
    virtual void cleanStack() = 0;
    virtual std::shared_ptr<ZuXData> clone() const = 0;
    virtual double getDelta() const = 0;
    virtual double getMax() const = 0;
    virtual double getMin() const = 0;
    virtual double getStack(int32_t index) const = 0;
    virtual double getValue() const = 0;
    virtual bool isValiable() const = 0;
    virtual void setDelta(double delta) = 0;
    virtual void setMinMaxDelta(double min, double max, double delta) = 0;
    virtual void setStack(int32_t index, double value) = 0;
    virtual void setValiable(bool flag) = 0;
    virtual void setValue(double x) = 0;
    virtual int32_t stackSize() const = 0;
};

class ZuXDataImpl : public ZuXData {
public:
    static constexpr int32_t STACK_SIZE_INC = 1;

    ZuXDataImpl() = default;
    explicit ZuXDataImpl(double value) : _xValue(value) {}
    ZuXDataImpl(double value, double min, double max, double delta)
        : ZuXDataImpl(value, min, max, delta, true) {}
    ZuXDataImpl(double value, double min, double max, double delta, bool valiable)
        : ZuXDataImpl(value, min, max, delta, valiable, 0) {}
    ZuXDataImpl(double value, double min, double max, double delta, bool valiable, int32_t stackSize);

    double getValue() const override { return _xValue; }
    double getMin() const override { return _xMin; }
    double getMax() const override { return _xMax; }
    double getDelta() const override { return _xDelta; }
    bool isValiable() const override { return _isValiable; }
    void setValiable(bool flag) override { _isValiable = flag; }

    // True unless min > x or x > max, so NaN passes.
    bool checkValue(double x) const override { return !(_xMin > x || x > _xMax); }
    bool checkValue() const override { return checkValue(_xValue); }
    void setValue(double x) override;
    void setUncheckedValue(double x);
    double accommodateValue(double x) const;
    double adjustValue(double x) const override;
    void setDelta(double delta) override;
    void setMinMaxDelta(double min, double max, double delta) override;
    static std::vector<double> toArray(const fund::oline3::ZuObjLine& list);

    void setStack(int32_t index, double x) override;
    double getStack(int32_t index) const override;
    int32_t stackSize() const override { return _stackSize; }
    void cleanStack() override;
    // The slot array itself, shared: none when there is none.
    std::shared_ptr<std::vector<double>> getStackArray() const { return _stacks; }
    // Adopts the array without copying; none clears as cleanStack does.
    void setStackArray(std::shared_ptr<std::vector<double>> array);

    std::shared_ptr<ZuXData> clone() const override;
    std::string toString() const override;

private:
    double _xValue = 0.0;
    double _xMin = DEFAULT_MIN_VALUE;
    double _xMax = DEFAULT_MAX_VALUE;
    double _xDelta = DEFAULT_DELTA;
    bool _isValiable = true;
    std::shared_ptr<std::vector<double>> _stacks;
    int32_t _stackSize = 0;
};

// The energy of the current values of a list of variables. extra is passed
// through by the searcher unchanged (the searchers here pass none). The
// function reads the variables and must not change them.
class ZuEnergyFunction : public jsem::Object {
public:
    virtual double efunc(const fund::oline3::ZuObjLine& variables, const jsem::ObjectRef& extra) = 0;
};

// The variable at position i of a list, read with get (absent: none) or
// getQuickly; an element of another kind is a type mismatch. The lists hold
// shared constant objects, while the searchers move the variables they hold.
ZuXData* xdataAt(const fund::oline3::ZuObjLine& list, int32_t i);
ZuXData* xdataQuicklyAt(const fund::oline3::ZuObjLine& list, int32_t i);
// The same, failing with the null-reference failure for an absent entry.
ZuXData& presentXDataAt(const fund::oline3::ZuObjLine& list, int32_t i);

} // namespace zupkg::tk::optSearcher2
