/*
 * Builds the shared list operations on a few virtual storage primitives and supplies three
 * storages for them: one growable array, a table of pages made on demand, and weak references kept
 * in an inner array list. The shared operations reach elements through get and set, so they work
 * on each storage without knowing its layout. Size and capacity are separate: size counts the
 * slots in use, empty ones included, and may exceed the storage. Operations without a shared form
 * throw until a storage class overrides them. The serial readers at the end must consume values in
 * the same order as the matching writers produce them.
 */
#include "zupkg/fund/oline3/ZuObjLine.hpp"

#include <algorithm>
#include <mutex>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"

namespace zupkg::fund::oline3 {

namespace {
// Being noreturn, this lets the value-returning methods below consist of this call alone, without
// a dummy return value.
[[noreturn]] void unsupported(const char* what) {
    throw jsem::UnsupportedOperation(std::string(what) + " is not supported by object lists");
}

// The index is 64 bits wide so that an array length can be reported through the same function
// without being cut.
[[noreturn]] void badIndex(int64_t index) {
    throw jsem::IndexError("Index out of range: " + std::to_string(index));
}

// Equality of a stored element with a probe: an empty slot never matches.
bool holds(const ObjectRef& slot, const ObjectRef& probe) {
    if (!slot || !probe) return false;
    // Identity is tested first, which spares the equals call for the same object. Otherwise the
    // stored element, not the probe, decides equality.
    return slot == probe || slot->equals(*probe);
}

// A given comparator also receives empty slots and must order them itself. Only the elements' own
// order rejects an empty slot, with NullReference.
int compareWith(const ZuComparator& comparator, const ObjectRef& a, const ObjectRef& b) {
    if (comparator) return comparator(a, b);
    if (!a || !b) throw jsem::NullReference("cannot order an empty slot");
    return a->compareTo(*b);
}

// Elements that compare as equal keep their relative order. The comparator's three-way result is
// reduced to "less than zero", which is the strict ordering std::stable_sort needs, so the
// comparator has to be consistent.
void stableSort(std::vector<ObjectRef>::iterator first, std::vector<ObjectRef>::iterator last,
                const ZuComparator& comparator) {
    std::stable_sort(first, last, [&](const ObjectRef& a, const ObjectRef& b) {
        return compareWith(comparator, a, b) < 0;
    });
}
} // namespace

ObjectRef LineIterator::next() {
    if (curr >= obj.size()) throw jsem::NoSuchElement("no element left in the iteration");
    // The position advances with each read, and an empty slot comes back as none. A none result
    // therefore does not mark the end; only hasNext does.
    return obj[curr++];
}

// The iterator holds a snapshot and no link to the list, so it has nothing to remove from and
// always throws.
void LineIterator::remove() {
    unsupported("remove");
}

// The storage primitives of the abstract list: every storage kind replaces them.
int32_t ZuAbstObjLine::capacity() const {
    unsupported("capacity");
}
void ZuAbstObjLine::clear() {
    unsupported("clear");
}
ObjectRef ZuAbstObjLine::get(int32_t) const {
    unsupported("get");
}
ObjectRef ZuAbstObjLine::getQuickly(int32_t) const {
    unsupported("getQuickly");
}
ObjectRef ZuAbstObjLine::set(int32_t, ObjectRef) {
    unsupported("set");
}
ObjectRef ZuAbstObjLine::setQuickly(int32_t, ObjectRef) {
    unsupported("setQuickly");
}
void ZuAbstObjLine::setSize(int32_t) {
    unsupported("setSize");
}
int32_t ZuAbstObjLine::size() const {
    unsupported("size");
}

bool ZuAbstObjLine::add(ObjectRef element) {
    set(size(), std::move(element));
    // Appending at size() also counts an empty element: adding none to a list of size 3 gives size
    // 4.
    return true;
}

void ZuAbstObjLine::add(int32_t index, ObjectRef element) {
    // The shift runs from the end down so that each element is read before its slot is
    // overwritten. Adding x at 1 to [a, b, c] moves c to 3 and b to 2, then stores x at 1. With an
    // index at or past the size nothing shifts, and set alone grows the list.
    for (int32_t k = size() - 1; k >= index; --k)
        set(k + 1, get(k));
    set(index, std::move(element));
}

bool ZuAbstObjLine::addAll(const std::vector<ObjectRef>& collection) {
    for (const auto& e : collection)
        add(e);
    return !collection.empty();
}

bool ZuAbstObjLine::addAll(const ZuObjLine* collection) {
    if (collection == nullptr) return false;
    // Going through a snapshot keeps the loop finite when a list is added to itself.
    return addAll(collection->toArray());
}

bool ZuAbstObjLine::addAll(int32_t, const std::vector<ObjectRef>&) {
    unsupported("addAll(index, collection)");
}

bool ZuAbstObjLine::addAllUnique(const std::vector<ObjectRef>& collection) {
    bool added = false;
    // addUnique stands on the left of the "or" so that it runs for each element. The other way
    // round, the first success would short-circuit and skip the rest.
    for (const auto& e : collection)
        added = addUnique(e) || added;
    return added;
}

bool ZuAbstObjLine::addAllUnique(const ZuObjLine* collection) {
    if (collection == nullptr) return false;
    return addAllUnique(collection->toArray());
}

bool ZuAbstObjLine::addUnique(ObjectRef element) {
    // contains never matches an empty probe, so adding none always appends another empty slot.
    if (contains(element)) return false;
    add(std::move(element));
    return true;
}

bool ZuAbstObjLine::addUniquely(ObjectRef element) {
    return addUnique(std::move(element));
}

int32_t ZuAbstObjLine::binarySearch(const ObjectRef&) const {
    unsupported("binarySearch");
}

// The reads below use get, not getQuickly: slots beyond the storage count as
// empty, so a list whose size exceeds its capacity is still searchable.
bool ZuAbstObjLine::contains(const ObjectRef& object) const {
    return indexOf(object) >= 0;
}

bool ZuAbstObjLine::containsAll(const std::vector<ObjectRef>&) const {
    unsupported("containsAll");
}

int32_t ZuAbstObjLine::freeIndex() {
    // The range from 1 to 0 is empty, so no index is excluded from the search.
    return freeIndex(1, 0);
}

// Finds an empty slot outside the excluded range lo to hi, both ends included. The search starts
// where the last one ended, wraps round to the front, and falls back to the first index past the
// storage. The slot found is not reserved: until something is stored there, a repeated call with
// the same range can return it again.
int32_t ZuAbstObjLine::freeIndex(int32_t lo, int32_t hi) {
    int32_t c = capacity();
    for (int32_t i = _startIdxToSearchForFreeIndex; i < c; ++i) {
        if ((i < lo || i > hi) && !get(i)) {
            _startIdxToSearchForFreeIndex = i;
            return i;
        }
    }
    // The remembered start is not moved back when elements are removed, so slots freed before it
    // are found only by this second pass. The start may also lie past the capacity, which works
    // because get answers none there.
    for (int32_t j = 0; j < _startIdxToSearchForFreeIndex; ++j) {
        if ((j < lo || j > hi) && !get(j)) {
            _startIdxToSearchForFreeIndex = j;
            return j;
        }
    }
    int32_t r = c;
    // With no free slot the answer is the capacity, unless that index is excluded too. With a full
    // capacity of 10 and the range 8 to 12, index 10 is excluded and the result is 13.
    if (lo <= c && c <= hi) r = hi + 1;
    _startIdxToSearchForFreeIndex = r;
    return r;
}

ObjectRef ZuAbstObjLine::getFirst() const {
    for (int32_t k = 0; k < size(); ++k) {
        if (auto x = get(k)) return x;
    }
    return nullptr;
}

int32_t ZuAbstObjLine::indexOf(const ObjectRef& object) const {
    for (int32_t k = 0; k < size(); ++k) {
        if (holds(get(k), object)) return k;
    }
    return -1;
}

bool ZuAbstObjLine::isEmpty() const {
    // Only elements count here: a list of size 5 whose slots are all empty is empty by this test.
    return getFirst() == nullptr;
}

LineIterator ZuAbstObjLine::iterator() const {
    return LineIterator(toArray());
}

int32_t ZuAbstObjLine::lastIndexOf(const ObjectRef& object) const {
    for (int32_t k = size() - 1; k >= 0; --k) {
        if (holds(get(k), object)) return k;
    }
    return -1;
}

LineIterator ZuAbstObjLine::listIterator() const {
    unsupported("listIterator");
}
LineIterator ZuAbstObjLine::listIterator(int32_t) const {
    unsupported("listIterator");
}

// Moves the elements to the front in their order by filling each gap with the next element after
// it. [none, a, none, b] becomes [a, b, none, none]. The size stays 4; trim then cuts it to 2.
ZuObjLine& ZuAbstObjLine::pack() {
    if (size() >= 2) {
        for (int32_t i = 0; i < size() - 1; ++i) {
            if (get(i)) continue;
            for (int32_t j = i + 1; j < size(); ++j) {
                if (auto x = get(j)) {
                    set(i, x);
                    set(j, nullptr);
                    break;
                }
            }
        }
    }
    return *this;
}

ObjectRef ZuAbstObjLine::remove(int32_t index) {
    int32_t n = size();
    // Outside the content nothing moves: shifting would drop the last element.
    if (index < 0 || index >= n) return nullptr;
    ObjectRef x = get(index);
    // Here the shift runs upwards, since each slot takes its right neighbour: removing index 0
    // from [a, b, c] gives [b, c, none] before the size drops to 2.
    for (int32_t a = index; a < n - 1; ++a)
        set(a, get(a + 1));
    set(n - 1, nullptr);
    // The last slot was emptied first because setSize need not do so: the paged list's version
    // changes only the count, and the old element would stay stored past the end.
    setSize(n - 1);
    return x;
}

bool ZuAbstObjLine::remove(const ObjectRef&) {
    unsupported("remove(object)");
}
bool ZuAbstObjLine::removeAll(const std::vector<ObjectRef>&) {
    unsupported("removeAll");
}

// Takes the last element present, not the last slot, and cuts the size to its index. [a, b, none]
// returns b and is left with size 1, so the empty slots after b go as well.
ObjectRef ZuAbstObjLine::removeLast() {
    for (int32_t k = size() - 1; k >= 0; --k) {
        if (auto x = get(k)) {
            setSize(k);
            return x;
        }
    }
    return nullptr;
}

// Empties the slots whose element is the given one or equal to it. The size stays the same, even
// when the last slot is emptied.
bool ZuAbstObjLine::replaceNullWith(const ObjectRef& element) {
    if (!element) throw jsem::NullReference("replaceNullWith needs an element");
    bool changed = false;
    for (int32_t k = 0; k < size(); ++k) {
        auto x = get(k);
        // Here the argument's equals decides, whereas indexOf asks the stored element.
        if (x && (x == element || element->equals(*x))) {
            set(k, nullptr);
            changed = true;
        }
    }
    return changed;
}

bool ZuAbstObjLine::retainAll(const std::vector<ObjectRef>&) {
    unsupported("retainAll");
}

ZuObjLine& ZuAbstObjLine::shuffle() {
    jsem::Random48 generator;
    return shuffle(generator);
}

// Gives each slot a random key and sorts by the keys. One number is drawn per slot in index order,
// empty slots included, so equal generator states and sizes give the same permutation.
ZuObjLine& ZuAbstObjLine::shuffle(jsem::Random48& generator) {
    int32_t n = size();
    std::vector<ShuffleElement> array(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < size() && i < n; ++i) {
        array[i].randomValue = generator.nextDouble();
        array[i].obj = get(i);
    }
    std::stable_sort(array.begin(), array.end(), ShuffleElementComparator());
    // The array now holds references to the elements, so the list can be emptied and refilled.
    // Writing all n slots, empty ones too, brings the size back to n.
    clear();
    for (int32_t i = 0; i < n; ++i)
        set(i, array[i].obj);
    return *this;
}

void ZuAbstObjLine::sort(const ZuComparator&) {
    unsupported("sort");
}
ZuObjLine& ZuAbstObjLine::sort(int32_t, int32_t, const ZuComparator&) {
    unsupported("sort");
}
std::shared_ptr<ZuObjLine> ZuAbstObjLine::subList(int32_t, int32_t) const {
    unsupported("subList");
}

std::vector<ObjectRef> ZuAbstObjLine::toArray() const {
    int32_t n = size();
    std::vector<ObjectRef> out(static_cast<size_t>(std::max(n, 0)));
    for (int32_t k = 0; k < n; ++k)
        out[k] = get(k);
    return out;
}

std::vector<ObjectRef>& ZuAbstObjLine::toArray(std::vector<ObjectRef>& array) const {
    int32_t n = size();
    // The target is never enlarged: it must already have room for size() elements. Any entries
    // after those keep what they held.
    if (static_cast<int64_t>(array.size()) < n) badIndex(static_cast<int64_t>(array.size()));
    for (int32_t k = 0; k < n; ++k)
        array[k] = get(k);
    return array;
}

// Cuts the empty slots after the last element: [a, none, b, none] gets size 3, and the gap inside
// stays. A list without any element keeps its size.
ZuObjLine& ZuAbstObjLine::trim() {
    for (int32_t k = size() - 1; k >= 0; --k) {
        if (get(k)) {
            setSize(k + 1);
            break;
        }
    }
    return *this;
}

void ZuAbstObjLine::forEach(const std::function<void(const ObjectRef&)>& fn) const {
    // The snapshot lets fn change the list without disturbing the walk, and keeps the elements
    // alive until it ends.
    LineIterator it = iterator();
    while (it.hasNext())
        fn(it.next());
}

bool ZuAbstObjLine::removeIf(const std::function<bool(const ObjectRef&)>&) {
    unsupported("removeIf");
}

std::string ZuAbstObjLine::toString() const {
    int32_t n = size();
    std::string s = "num = " + std::to_string(n) + "\n";
    for (int32_t k = 0; k < n; ++k)
        s += "[" + std::to_string(k) + "] = " + jsem::textOf(get(k)) + "\n";
    return s;
}

// --- ZuSimpleObjLine ---

ZuSimpleObjLine::ZuSimpleObjLine(int32_t cap) {
    if (cap < 0) throw jsem::InvalidArgument("Illegal Capacity: " + std::to_string(cap));
    // The slots exist but are not in use: the capacity is cap while the size stays 0, so the first
    // add goes to index 0.
    obj.resize(static_cast<size_t>(cap));
    hasArray = true;
}

ZuSimpleObjLine::ZuSimpleObjLine(ObjectRef element) {
    // During construction the virtual set that add calls resolves to this class's own version,
    // which needs only the default member values.
    add(std::move(element));
}

ZuSimpleObjLine::ZuSimpleObjLine(const ZuObjLine& list) {
    for (int32_t i = 0; i < list.size(); ++i)
        add(list.get(i));
}

ZuSimpleObjLine::ZuSimpleObjLine(const std::vector<ObjectRef>& elements) {
    for (const auto& e : elements)
        add(e);
}

int32_t ZuSimpleObjLine::capacity() const {
    return static_cast<int32_t>(obj.size());
}

void ZuSimpleObjLine::clear() {
    objSize = 0;
    // Drops the references but keeps the array, so the capacity is unchanged and refilling needs
    // no new growth.
    std::fill(obj.begin(), obj.end(), nullptr);
}

ObjectRef ZuSimpleObjLine::get(int32_t index) const {
    if (index < 0) badIndex(index);
    // A read past the array is no error, because setSize can make the size larger than the
    // capacity. The shared loops up to size() depend on this.
    if (index >= capacity()) return nullptr;
    return obj[index];
}

ObjectRef ZuSimpleObjLine::getQuickly(int32_t index) const {
    if (index < 0 || index >= capacity()) badIndex(index);
    return obj[index];
}

void ZuSimpleObjLine::expand(int32_t index) {
    // Growth needs both tests to fail to be skipped over: a list without an array always gets one
    // here, even for index 0.
    if (hasArray && index < capacity()) return;
    // The new length is 1.2 times the index, truncated, plus 10. Filling an empty list one by one
    // gives length 10 at index 0, then 22 at index 10 (12 + 10), so appends seldom move the array.
    int64_t length = static_cast<int64_t>(jsem::d2i(index * EXPAND_RATIO)) + EXPAND_INC;
    // Near the top of the index range the growth rule would not reach the index.
    if (length <= index || length > INT32_MAX) length = static_cast<int64_t>(index) + 1;
    obj.resize(static_cast<size_t>(length));
    hasArray = true;
}

ObjectRef ZuSimpleObjLine::set(int32_t index, ObjectRef element) {
    if (index < 0) badIndex(index);
    expand(index);
    ObjectRef previous = std::move(obj[index]);
    obj[index] = std::move(element);
    if (index >= objSize) objSize = index + 1;
    return previous;
}

// Neither grows the array nor changes the size: a slot written at or past size() is stored but not
// counted.
ObjectRef ZuSimpleObjLine::setQuickly(int32_t index, ObjectRef element) {
    if (index < 0 || index >= capacity()) badIndex(index);
    ObjectRef previous = std::move(obj[index]);
    obj[index] = std::move(element);
    return previous;
}

void ZuSimpleObjLine::setSize(int32_t n) {
    if (n < 0) badIndex(n);
    if (hasArray) {
        // Slots from n on are emptied so that a later larger size does not bring old elements
        // back. The array itself is not resized: with capacity 10, setSize(15) gives size 15, and
        // get answers none from index 10 on.
        for (int32_t k = n; k < capacity(); ++k)
            obj[k] = nullptr;
    } else if (n > 0) {
        // Without an array, exactly n slots are made, with none of the spare room that expand
        // adds.
        obj.resize(static_cast<size_t>(n));
        hasArray = true;
    }
    objSize = n;
}

std::shared_ptr<ZuObjLine> ZuSimpleObjLine::clone() const {
    auto copy = std::make_shared<ZuSimpleObjLine>();
    if (hasArray) {
        // The copy gets exactly objSize slots and no spare ones. The loop also stops at this
        // list's capacity, since the size may be larger. The elements themselves are shared, not
        // copied.
        copy->obj.resize(static_cast<size_t>(objSize));
        for (int32_t k = 0; k < objSize && k < capacity(); ++k)
            copy->obj[k] = obj[k];
        copy->hasArray = true;
    }
    copy->objSize = objSize;
    copy->_startIdxToSearchForFreeIndex = _startIdxToSearchForFreeIndex;
    return copy;
}

void ZuSimpleObjLine::sort(const ZuComparator& comparator) {
    if (!hasArray) return;
    // The range must lie within the array, so a size set beyond the capacity is refused instead of
    // running past the end.
    if (objSize > capacity()) badIndex(objSize);
    stableSort(obj.begin(), obj.begin() + objSize, comparator);
}

ZuObjLine& ZuSimpleObjLine::sort(int32_t from, int32_t to, const ZuComparator& comparator) {
    if (from > to)
        throw jsem::InvalidArgument("fromIndex(" + std::to_string(from) + ") > toIndex(" +
                                    std::to_string(to) + ")");
    if (from < 0) badIndex(from);
    // The range is from inclusive to to exclusive and is bounded by the capacity, not the size.
    if (to > capacity()) badIndex(to);
    stableSort(obj.begin() + from, obj.begin() + to, comparator);
    return *this;
}

int32_t ZuSimpleObjLine::binarySearch(const ObjectRef& key) const {
    if (!key) throw jsem::NullReference("binarySearch needs a key");
    int32_t lo = 0, hi = capacity() - 1;
    while (lo <= hi) {
        // The sum is formed in 64 bits because two large int32_t indices could overflow before the
        // halving.
        int32_t mid = static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2);
        const ObjectRef& e = obj[mid];
        if (!e) throw jsem::NullReference("binarySearch met an empty slot at " + std::to_string(mid));
        int c = e->compareTo(*key);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid - 1;
        else
            return mid;
    }
    // A miss gives the insertion point as a negative number, so that it differs from a hit at
    // index 0. Searching 25 in a full array of 10, 20, 30 ends with lo = 2 and returns -3.
    return -(lo + 1);
}

// Serial form of the simple list: the size, the free-search start, then
// every slot (empty ones as none).
void ZuSimpleObjLine::writeSerial(jsem::SerialWriter& out) const {
    out.data().writeInt(objSize);
    out.data().writeInt(_startIdxToSearchForFreeIndex);
    // The slots are read through get because the size may exceed the array; the slots beyond it
    // are written as none.
    for (int32_t k = 0; k < objSize; ++k)
        out.writeValue(get(k));
}

// --- ZuPagedObjLine ---

ZuPagedObjLine::ZuPagedObjLine(int32_t pageLength) : pageShift(pageLength) {
    // The page length divides each index, so zero must never get past this point.
    if (pageLength <= 0)
        throw jsem::InvalidArgument("page length must be positive: " + std::to_string(pageLength));
}

int32_t ZuPagedObjLine::capacity() const {
    if (!obj) return 0;
    int64_t c = static_cast<int64_t>(obj->size()) * pageShift;
    // The product is formed in 64 bits and capped, as the table may span more slots than an
    // int32_t can count.
    return c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c);
}

void ZuPagedObjLine::clear() {
    // Lets go of the table instead of emptying the slots, so a clone that shares it keeps its
    // elements.
    obj.reset();
    objSize = 0;
}

ObjectRef ZuPagedObjLine::get(int32_t index) const {
    if (index < 0) badIndex(index);
    if (!obj) return nullptr;
    size_t p = static_cast<size_t>(index / pageShift);
    int32_t o = index % pageShift;
    // A page that was never written does not exist, and its slots read as empty.
    if (p >= obj->size() || !(*obj)[p]) return nullptr;
    return (*(*obj)[p])[o];
}

ObjectRef ZuPagedObjLine::getQuickly(int32_t index) const {
    if (index < 0 || !obj) badIndex(index);
    size_t p = static_cast<size_t>(index / pageShift);
    // Unlike get, this needs the page to exist, and fails even within the capacity if nothing was
    // ever stored in that page.
    if (p >= obj->size() || !(*obj)[p]) badIndex(index);
    return (*(*obj)[p])[index % pageShift];
}

ObjectRef ZuPagedObjLine::set(int32_t index, ObjectRef element) {
    if (index < 0) badIndex(index);
    size_t p = static_cast<size_t>(index / pageShift);
    if (!obj || p >= obj->size()) {
        // The table grows to ten entries more than the page number, but only the page written to
        // is made. With page length 10000, index 25000 is offset 5000 of page 2: the table gets 12
        // entries and the capacity becomes 120000.
        auto table = std::make_shared<PageTable>(p + PAGE_EXPANSION);
        // Only the page pointers are copied. If a clone shared the old table, the two lists now
        // have separate tables but still share the pages made so far.
        if (obj) std::copy(obj->begin(), obj->end(), table->begin());
        obj = std::move(table);
    }
    auto& page = (*obj)[p];
    if (!page) page = std::make_shared<Page>(static_cast<size_t>(pageShift));
    auto& slot = (*page)[index % pageShift];
    ObjectRef previous = std::move(slot);
    slot = std::move(element);
    if (index >= objSize) objSize = index + 1;
    return previous;
}

ObjectRef ZuPagedObjLine::setQuickly(int32_t index, ObjectRef element) {
    if (index < 0 || !obj) badIndex(index);
    size_t p = static_cast<size_t>(index / pageShift);
    if (p >= obj->size() || !(*obj)[p]) badIndex(index);
    auto& slot = (*(*obj)[p])[index % pageShift];
    ObjectRef previous = std::move(slot);
    slot = std::move(element);
    return previous;
}

void ZuPagedObjLine::setSize(int32_t n) {
    if (n < 0) badIndex(n);
    // Only the count changes; pages are neither made nor emptied.
    objSize = n;
}

std::shared_ptr<ZuObjLine> ZuPagedObjLine::clone() const {
    // While the table is shared, a write through one list shows in the other, but each keeps its
    // own size and free-search start.
    return std::make_shared<ZuPagedObjLine>(*this);
}

// Serial form of the paged list: the page length, the size, the
// free-search start, then the slots below the size.
void ZuPagedObjLine::writeSerial(jsem::SerialWriter& out) const {
    out.data().writeInt(pageShift);
    out.data().writeInt(objSize);
    out.data().writeInt(_startIdxToSearchForFreeIndex);
    // The page length is written first because the reader must have it to construct the list
    // before it can store anything.
    for (int32_t k = 0; k < objSize; ++k)
        out.writeValue(get(k));
}

// --- ZuWeakObjLine ---

namespace {
// A slot of the weak list: the element is not kept alive by the list.
class WeakSlot final : public jsem::Object {
public:
    explicit WeakSlot(const ObjectRef& target) : target_(target) {}
    ObjectRef resolve() const { return target_.lock(); }

private:
    std::weak_ptr<const jsem::Object> target_;
};

ObjectRef resolve(const ObjectRef& slot) {
    if (!slot) return nullptr;
    // The cast relies on the inner list holding nothing but WeakSlot objects, which is why each
    // write goes through weakSlot.
    return static_cast<const WeakSlot&>(*slot).resolve();
}

ObjectRef weakSlot(const ObjectRef& element) {
    // An empty element is stored as an empty slot, not as a WeakSlot without a target.
    if (!element) return nullptr;
    return std::make_shared<const WeakSlot>(element);
}
} // namespace

ZuWeakObjLine::ZuWeakObjLine() : objl(std::make_shared<ZuSimpleObjLine>()) {}
ZuWeakObjLine::ZuWeakObjLine(int32_t cap) : objl(std::make_shared<ZuSimpleObjLine>(cap)) {}

int32_t ZuWeakObjLine::capacity() const {
    return objl->capacity();
}
void ZuWeakObjLine::clear() {
    objl->clear();
}
ObjectRef ZuWeakObjLine::get(int32_t index) const {
    // An element whose last outside owner is gone reads as none, so two reads of a slot can
    // differ. The size still counts such a slot.
    return resolve(objl->get(index));
}
ObjectRef ZuWeakObjLine::getQuickly(int32_t index) const {
    return resolve(objl->getQuickly(index));
}
ObjectRef ZuWeakObjLine::set(int32_t index, ObjectRef element) {
    // The previous element is returned only if something else still keeps it alive.
    return resolve(objl->set(index, weakSlot(element)));
}
ObjectRef ZuWeakObjLine::setQuickly(int32_t index, ObjectRef element) {
    objl->setQuickly(index, weakSlot(element));
    // The previous element is not reported here, unlike in set.
    return nullptr;
}
void ZuWeakObjLine::setSize(int32_t n) {
    objl->setSize(n);
}
int32_t ZuWeakObjLine::size() const {
    return objl->size();
}
std::shared_ptr<ZuObjLine> ZuWeakObjLine::clone() const {
    // Because the inner list is shared, elements, size and capacity all stay common to both lists;
    // only the free-search start is separate.
    return std::make_shared<ZuWeakObjLine>(*this);
}

void registerSerialTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The name must equal what serialName returns, and the reads follow writeSerial: size,
        // free-search start, then the slots.
        jsem::registerSerialType("zupkg.fund.oline3.ZuSimpleObjLine", [](jsem::SerialReader& in) {
            auto size = static_cast<int32_t>(in.readCount());
            auto start = in.data().readInt();
            auto list = std::make_shared<ZuSimpleObjLine>();
            for (int32_t k = 0; k < size; ++k)
                list->set(k, in.readValue());
            list->setSize(size);
            list->_startIdxToSearchForFreeIndex = start;
            return jsem::ObjectRef(list);
        });
        jsem::registerSerialType("zupkg.fund.oline3.ZuPagedObjLine", [](jsem::SerialReader& in) {
            auto pageLength = static_cast<int32_t>(in.readCount());
            if (pageLength <= 0) throw jsem::CorruptStream("invalid page length 0");
            auto size = static_cast<int32_t>(in.readCount());
            auto start = in.data().readInt();
            auto list = std::make_shared<ZuPagedObjLine>(pageLength);
            for (int32_t k = 0; k < size; ++k) {
                auto v = in.readValue();
                // Empty slots are skipped so that no page is made just to hold nothing.
                if (v) list->set(k, std::move(v));
            }
            // Restores empty slots at the end that the loop skipped: with size 5 and an element
            // only at index 1, the loop leaves size 2 and this call makes it 5.
            list->setSize(size);
            list->_startIdxToSearchForFreeIndex = start;
            return jsem::ObjectRef(list);
        });
    });
}

} // namespace zupkg::fund::oline3
