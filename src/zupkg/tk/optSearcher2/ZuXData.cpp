/*
 * Implements a bounded variable with a growable stack of slots, and the typed access by which
 * searchers reach variables in a list. Changes of value pass the fixed flag and, except for the
 * unchecked setter, the domain check. The slot vector can be longer than the number of slots in
 * use, which _stackSize counts; setStack, clone and toString rely on that difference.
 */
#include "zupkg/tk/optSearcher2/ZuXData.hpp"

#include <algorithm>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcherException.hpp"

namespace zupkg::tk::optSearcher2 {

using jsem::numberText;

// The size is tested before the cast, which would turn a negative number into a huge one. The
// value, bounds and delta are stored as given, without the checks that the setters make.
ZuXDataImpl::ZuXDataImpl(double value, double min, double max, double delta, bool valiable, int32_t stackSize)
    : _xValue(value), _xMin(min), _xMax(max), _xDelta(delta), _isValiable(valiable) {
    if (stackSize < 0) throw jsem::NegativeSize("stackSize = " + std::to_string(stackSize));
    _stacks = std::make_shared<std::vector<double>>(static_cast<size_t>(stackSize), 0.0);
    _stackSize = stackSize;
}

void ZuXDataImpl::setValue(double x) {
    if (!_isValiable) throw ZuXDataDomainException("not valiable : " + toString());
    if (!checkValue(x))
        throw ZuXDataDomainException(numberText(x) + " is not in " + numberText(_xMin) + ", " +
                                     numberText(_xMax));
    _xValue = x;
}

// Skips the domain check only; a fixed variable still refuses the change.
void ZuXDataImpl::setUncheckedValue(double x) {
    if (!_isValiable) throw ZuXDataDomainException("not valiable : " + toString());
    _xValue = x;
}

// Clamps to the nearest bound. NaN fails both comparisons and comes back unchanged.
double ZuXDataImpl::accommodateValue(double x) const {
    if (x < _xMin) return _xMin;
    if (x > _xMax) return _xMax;
    return x;
}

// Unlike accommodateValue, puts an outside value EPS within the bound it crossed; a value exactly
// on a bound stays there.
double ZuXDataImpl::adjustValue(double x) const {
    if (x < _xMin) return _xMin + EPS;
    if (x > _xMax) return _xMax - EPS;
    return x;
}

void ZuXDataImpl::setDelta(double delta) {
    // Written as a negation so that NaN is refused along with zero and negative numbers.
    if (!(delta > 0)) throw ZuInvalidDeltaException("delta = " + numberText(delta));
    _xDelta = delta;
}

// The bounds are stored before the delta is checked, so a refused delta leaves the new bounds in
// place with the old delta. The current value is not tested against them.
void ZuXDataImpl::setMinMaxDelta(double min, double max, double delta) {
    _xMin = min;
    _xMax = max;
    setDelta(delta);
}

std::vector<double> ZuXDataImpl::toArray(const fund::oline3::ZuObjLine& list) {
    std::vector<double> out;
    const int32_t n = list.size();
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(presentXDataAt(list, i).getValue());
    return out;
}

// Grows on demand, with STACK_SIZE_INC spare slots to save later reallocations. Writing slot 4 of
// a stack with two in use makes the size 5, with slots 2 and 3 reading 0 if they were newly
// allocated. Growth switches to a new vector, so an array adopted by setStackArray is no longer
// written from then on.
void ZuXDataImpl::setStack(int32_t index, double x) {
    if (index < 0) throw jsem::IndexError("stack index " + std::to_string(index));
    if (!_stacks || static_cast<size_t>(index) >= _stacks->size()) {
        auto grown =
            std::make_shared<std::vector<double>>(static_cast<size_t>(index) + 1 + STACK_SIZE_INC, 0.0);
        if (_stacks) {
            const size_t keep = std::min(static_cast<size_t>(_stackSize), _stacks->size());
            std::copy_n(_stacks->begin(), keep, grown->begin());
        }
        _stacks = std::move(grown);
    }
    (*_stacks)[static_cast<size_t>(index)] = x;
    _stackSize = std::max(_stackSize, index + 1);
}

// The limit is the allocated length, so a spare slot that was never set can be read and gives 0.
double ZuXDataImpl::getStack(int32_t index) const {
    if (!_stacks || index < 0 || static_cast<size_t>(index) >= _stacks->size())
        throw jsem::IndexError("stack index " + std::to_string(index) + " of " +
                               std::to_string(_stacks ? _stacks->size() : 0) + " slots");
    return (*_stacks)[static_cast<size_t>(index)];
}

void ZuXDataImpl::cleanStack() {
    _stacks.reset();
    _stackSize = 0;
}

// Adopts the array without copying: later writes show in the caller's array until the stack grows.
// Null empties the stack.
void ZuXDataImpl::setStackArray(std::shared_ptr<std::vector<double>> array) {
    if (!array) {
        cleanStack();
        return;
    }
    _stackSize = static_cast<int32_t>(array->size());
    _stacks = std::move(array);
}

// The member-wise copy shares the slot vector, so the clone is given one of its own, cut to the
// slots in use. Otherwise a search on either would overwrite the other's slots.
std::shared_ptr<ZuXData> ZuXDataImpl::clone() const {
    auto copy = std::make_shared<ZuXDataImpl>(*this);
    const size_t n = static_cast<size_t>(_stackSize);
    copy->_stacks = std::make_shared<std::vector<double>>(n, 0.0);
    if (_stacks) std::copy_n(_stacks->begin(), std::min(n, _stacks->size()), copy->_stacks->begin());
    return copy;
}

std::string ZuXDataImpl::toString() const {
    const std::string& sep = fund::io::ZuIOMacro::LSEP;
    std::string s = Object::toString();
    s += sep + "\tx= " + numberText(_xValue) + " in " + numberText(_xMin) + " " + numberText(_xMax);
    s += sep + "\tdelta= " + numberText(_xDelta);
    s += sep + (_isValiable ? "\tisValiable" : "\tisFixed");
    s += sep + "\tstacks= " + std::to_string(_stackSize);
    for (int32_t i = 0; i < _stackSize; ++i)
        s += " " + numberText(getStack(i));
    return s;
}

namespace {
// An absent entry passes through as null for the caller to handle, while an object of another type
// throws.
ZuXData* asXData(const jsem::ObjectRef& o) {
    if (!o) return nullptr;
    auto* x = dynamic_cast<const ZuXData*>(o.get());
    if (x == nullptr) throw jsem::TypeMismatch(o->className() + " is not a search variable");
    // The list shares its elements as constant objects; a searcher owns the
    // right to move the variables it is given.
    return const_cast<ZuXData*>(x);
}
} // namespace

ZuXData* xdataAt(const fund::oline3::ZuObjLine& list, int32_t i) {
    return asXData(list.get(i));
}
ZuXData* xdataQuicklyAt(const fund::oline3::ZuObjLine& list, int32_t i) {
    return asXData(list.getQuickly(i));
}

// For callers that cannot skip an absent entry, such as those matching positions with vector
// components.
ZuXData& presentXDataAt(const fund::oline3::ZuObjLine& list, int32_t i) {
    ZuXData* x = xdataAt(list, i);
    if (x == nullptr) throw jsem::NullReference("no search variable at position " + std::to_string(i));
    return *x;
}

} // namespace zupkg::tk::optSearcher2
