// The growable object list used throughout the toolkit.
//
// Unlike an ordinary list, slots may hold no element, a write at any index
// grows the list, and a read past the storage answers none instead of
// failing. ZuAbstObjLine implements the shared operations on a few storage
// primitives; ZuSimpleObjLine (one growable array), ZuPagedObjLine (pages of
// fixed length) and ZuWeakObjLine (weak references) supply them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Random48.hpp"
#include "jsem/Serial.hpp"

namespace zupkg::fund::oline3 {

using jsem::ObjectRef;

// Three-way comparison of two elements; none means the elements' own order.
using ZuComparator = std::function<int(const ObjectRef&, const ObjectRef&)>;

class ZuObjLine;

// The iterator of the lists: it walks a snapshot taken when it was made, so
// later changes to the list do not show.
class LineIterator {
public:
    explicit LineIterator(std::vector<ObjectRef> snapshot) : obj(std::move(snapshot)) {}
    bool hasNext() const { return curr < obj.size(); }
    // The next element (possibly none); NoSuchElement when nothing is left.
    ObjectRef next();
    [[noreturn]] void remove();

    std::vector<ObjectRef> obj;
    size_t curr = 0;
};

class ZuObjLine : public jsem::Object {
public:
    // Storage primitives.
    virtual int32_t capacity() const = 0;
    virtual void clear() = 0;
    virtual ObjectRef get(int32_t index) const = 0;
    virtual ObjectRef getQuickly(int32_t index) const = 0;
    virtual ObjectRef set(int32_t index, ObjectRef element) = 0;
    virtual ObjectRef setQuickly(int32_t index, ObjectRef element) = 0;
    virtual void setSize(int32_t size) = 0;
    virtual int32_t size() const = 0;

    virtual std::shared_ptr<ZuObjLine> clone() const = 0;

    virtual bool add(ObjectRef element) = 0;
    virtual void add(int32_t index, ObjectRef element) = 0;
    // Adds each element in order; false for no collection or an empty one.
    virtual bool addAll(const std::vector<ObjectRef>& collection) = 0;
    virtual bool addAll(const ZuObjLine* collection) = 0;
    virtual bool addAll(int32_t index, const std::vector<ObjectRef>& collection) = 0;
    virtual bool addAllUnique(const std::vector<ObjectRef>& collection) = 0;
    virtual bool addAllUnique(const ZuObjLine* collection) = 0;
    virtual bool addUnique(ObjectRef element) = 0;
    // Deprecated: the same as addUnique.
    virtual bool addUniquely(ObjectRef element) = 0;
    virtual int32_t binarySearch(const ObjectRef& key) const = 0;
    virtual bool contains(const ObjectRef& object) const = 0;
    virtual bool containsAll(const std::vector<ObjectRef>& collection) const = 0;
    virtual int32_t freeIndex() = 0;
    virtual int32_t freeIndex(int32_t lo, int32_t hi) = 0;
    virtual ObjectRef getFirst() const = 0;
    virtual int32_t indexOf(const ObjectRef& object) const = 0;
    virtual bool isEmpty() const = 0;
    virtual LineIterator iterator() const = 0;
    virtual int32_t lastIndexOf(const ObjectRef& object) const = 0;
    virtual LineIterator listIterator() const = 0;
    virtual LineIterator listIterator(int32_t index) const = 0;
    virtual ZuObjLine& pack() = 0;
    virtual ObjectRef remove(int32_t index) = 0;
    virtual bool remove(const ObjectRef& object) = 0;
    virtual bool removeAll(const std::vector<ObjectRef>& collection) = 0;
    virtual ObjectRef removeLast() = 0;
    virtual bool replaceNullWith(const ObjectRef& element) = 0;
    virtual bool retainAll(const std::vector<ObjectRef>& collection) = 0;
    virtual ZuObjLine& shuffle() = 0;
    virtual ZuObjLine& shuffle(jsem::Random48& generator) = 0;
    virtual void sort(const ZuComparator& comparator) = 0;
    virtual ZuObjLine& sort(int32_t from, int32_t to, const ZuComparator& comparator) = 0;
    virtual std::shared_ptr<ZuObjLine> subList(int32_t from, int32_t to) const = 0;
    virtual std::vector<ObjectRef> toArray() const = 0;
    virtual std::vector<ObjectRef>& toArray(std::vector<ObjectRef>& array) const = 0;
    virtual ZuObjLine& trim() = 0;
    // Calls fn for each slot of a snapshot, empty slots included.
    virtual void forEach(const std::function<void(const ObjectRef&)>& fn) const = 0;
    virtual bool removeIf(const std::function<bool(const ObjectRef&)>& filter) = 0;
};

class ZuAbstObjLine : public ZuObjLine {
public:
    int32_t capacity() const override;
    void clear() override;
    ObjectRef get(int32_t index) const override;
    ObjectRef getQuickly(int32_t index) const override;
    ObjectRef set(int32_t index, ObjectRef element) override;
    ObjectRef setQuickly(int32_t index, ObjectRef element) override;
    void setSize(int32_t size) override;
    int32_t size() const override;

    bool add(ObjectRef element) override;
    void add(int32_t index, ObjectRef element) override;
    bool addAll(const std::vector<ObjectRef>& collection) override;
    bool addAll(const ZuObjLine* collection) override;
    bool addAll(int32_t index, const std::vector<ObjectRef>& collection) override;
    bool addAllUnique(const std::vector<ObjectRef>& collection) override;
    bool addAllUnique(const ZuObjLine* collection) override;
    bool addUnique(ObjectRef element) override;
    bool addUniquely(ObjectRef element) override;
    int32_t binarySearch(const ObjectRef& key) const override;
    bool contains(const ObjectRef& object) const override;
    bool containsAll(const std::vector<ObjectRef>& collection) const override;
    int32_t freeIndex() override;
    int32_t freeIndex(int32_t lo, int32_t hi) override;
    ObjectRef getFirst() const override;
    int32_t indexOf(const ObjectRef& object) const override;
    bool isEmpty() const override;
    LineIterator iterator() const override;
    int32_t lastIndexOf(const ObjectRef& object) const override;
    LineIterator listIterator() const override;
    LineIterator listIterator(int32_t index) const override;
    ZuObjLine& pack() override;
    ObjectRef remove(int32_t index) override;
    bool remove(const ObjectRef& object) override;
    bool removeAll(const std::vector<ObjectRef>& collection) override;
    ObjectRef removeLast() override;
    bool replaceNullWith(const ObjectRef& element) override;
    bool retainAll(const std::vector<ObjectRef>& collection) override;
    ZuObjLine& shuffle() override;
    ZuObjLine& shuffle(jsem::Random48& generator) override;
    void sort(const ZuComparator& comparator) override;
    ZuObjLine& sort(int32_t from, int32_t to, const ZuComparator& comparator) override;
    std::shared_ptr<ZuObjLine> subList(int32_t from, int32_t to) const override;
    std::vector<ObjectRef> toArray() const override;
    std::vector<ObjectRef>& toArray(std::vector<ObjectRef>& array) const override;
    ZuObjLine& trim() override;
    void forEach(const std::function<void(const ObjectRef&)>& fn) const override;
    bool removeIf(const std::function<bool(const ObjectRef&)>& filter) override;

    // "num = " and the size, then "[k] = " and each slot's text, one per line.
    std::string toString() const override;

protected:
    friend void registerSerialTypes();
    // The slot where the next free-slot search begins.
    int32_t _startIdxToSearchForFreeIndex = 0;
};

// An element paired with the real that orders it in a shuffle.
struct ShuffleElement {
    ObjectRef obj;
    double randomValue = 0.0;
};

// Orders ShuffleElements by ascending randomValue.
struct ShuffleElementComparator {
    bool operator()(const ShuffleElement& a, const ShuffleElement& b) const {
        return a.randomValue < b.randomValue;
    }
    bool equals(const ShuffleElementComparator&) const { return true; }
};

class ZuSimpleObjLine : public ZuAbstObjLine, public jsem::Serializable {
public:
    static constexpr int32_t EXPAND_INC = 10;
    static constexpr double EXPAND_RATIO = 1.2;

    ZuSimpleObjLine() = default;
    explicit ZuSimpleObjLine(int32_t capacity);
    explicit ZuSimpleObjLine(ObjectRef element);
    explicit ZuSimpleObjLine(const ZuObjLine& list);
    explicit ZuSimpleObjLine(const std::vector<ObjectRef>& elements);

    int32_t capacity() const override;
    void clear() override;
    ObjectRef get(int32_t index) const override;
    ObjectRef getQuickly(int32_t index) const override;
    ObjectRef set(int32_t index, ObjectRef element) override;
    ObjectRef setQuickly(int32_t index, ObjectRef element) override;
    void setSize(int32_t size) override;
    int32_t size() const override { return objSize; }
    std::shared_ptr<ZuObjLine> clone() const override;
    void sort(const ZuComparator& comparator) override;
    ZuObjLine& sort(int32_t from, int32_t to, const ZuComparator& comparator) override;
    int32_t binarySearch(const ObjectRef& key) const override;

    // The element at a valid index as get gives it, without taking a
    // reference to it: good while the list holds it.
    const jsem::Object* peek(int32_t index) const {
        if (index < 0) return get(index).get(); // raises the index failure
        return index < capacity() ? obj[static_cast<size_t>(index)].get() : nullptr;
    }

    const char* serialName() const override { return "zupkg.fund.oline3.ZuSimpleObjLine"; }
    void writeSerial(jsem::SerialWriter& out) const override;

    // Room for this many elements, taken once, so that a list filled up to
    // them is never moved; what the list holds and reports is unchanged.
    void reserveStorage(int32_t elements) { obj.reserve(static_cast<size_t>(std::max(elements, 0))); }

protected:
    void expand(int32_t index);

    // The element array; `hasArray` tells "no array" from an empty one.
    std::vector<ObjectRef> obj;
    bool hasArray = false;
    int32_t objSize = 0;
};

class ZuPagedObjLine : public ZuAbstObjLine, public jsem::Serializable {
public:
    static constexpr int32_t PAGE_EXPANSION = 10;

    ZuPagedObjLine() : ZuPagedObjLine(10000) {}
    explicit ZuPagedObjLine(int32_t pageLength);

    int32_t capacity() const override;
    void clear() override;
    ObjectRef get(int32_t index) const override;
    ObjectRef getQuickly(int32_t index) const override;
    ObjectRef set(int32_t index, ObjectRef element) override;
    ObjectRef setQuickly(int32_t index, ObjectRef element) override;
    void setSize(int32_t size) override;
    int32_t size() const override { return objSize; }
    // A copy that shares the page table with this list.
    std::shared_ptr<ZuObjLine> clone() const override;

    const char* serialName() const override { return "zupkg.fund.oline3.ZuPagedObjLine"; }
    void writeSerial(jsem::SerialWriter& out) const override;

private:
    using Page = std::vector<ObjectRef>;
    using PageTable = std::vector<std::shared_ptr<Page>>;

    std::shared_ptr<PageTable> obj;
    // Holds the page length; indices are split by division and remainder.
    int32_t pageShift;
    int32_t objSize = 0;
};

class ZuWeakObjLine : public ZuAbstObjLine {
public:
    ZuWeakObjLine();
    explicit ZuWeakObjLine(int32_t capacity);

    int32_t capacity() const override;
    void clear() override;
    ObjectRef get(int32_t index) const override;
    ObjectRef getQuickly(int32_t index) const override;
    ObjectRef set(int32_t index, ObjectRef element) override;
    ObjectRef setQuickly(int32_t index, ObjectRef element) override;
    void setSize(int32_t size) override;
    int32_t size() const override;
    // A copy that shares the inner list with this one.
    std::shared_ptr<ZuObjLine> clone() const override;

private:
    std::shared_ptr<ZuSimpleObjLine> objl;
};

// Makes the serialisable lists known to the serial reader; idempotent.
void registerSerialTypes();

} // namespace zupkg::fund::oline3
