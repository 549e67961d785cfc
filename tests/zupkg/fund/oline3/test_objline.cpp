// The object lists: tolerant reads, growth, packing, free slots, shuffling.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

using namespace zupkg::fund::oline3;
using jsem::box;
using jsem::ObjectRef;

namespace {
// Boxes a new string on each call, so two calls with one text give equal but distinct objects. The
// tests on equality and on lifetime below depend on that.
ObjectRef s(const char* t) {
    return box(std::string(t));
}

// The list's slots as text, "-" for an empty one.
std::string slots(const ZuObjLine& l) {
    // The loop is bound by the size, not by the capacity, so what lies past the size never shows
    // and empty slots within it do: size 4 with only slot 3 filled gives "---x".
    std::string out;
    for (int32_t i = 0; i < l.size(); ++i)
        out += l.get(i) ? l.get(i)->toString() : "-";
    return out;
}

// A null item is added as an empty slot and counts towards the size, so {"a", nullptr} has size 2.
ZuSimpleObjLine listOf(std::initializer_list<const char*> items) {
    ZuSimpleObjLine l;
    for (const char* t : items)
        l.add(t ? s(t) : nullptr);
    return l;
}
} // namespace

TEST(SimpleObjLine, TolerantReadsAndGrowth) {
    ZuSimpleObjLine l;
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(l.capacity(), 0);
    EXPECT_EQ(l.get(5), nullptr);
    EXPECT_TRUE(l.isEmpty());
    // A write past the end grows the storage and moves the size to index + 1, leaving slots 0 to 2
    // empty.
    l.set(3, s("x"));
    EXPECT_EQ(l.size(), 4);
    EXPECT_EQ(l.capacity(), 13);
    EXPECT_EQ(slots(l), "---x");
    EXPECT_THROW(l.get(-1), jsem::IndexError);
    // The quick read is bounded by the storage, not by the size: with capacity 13, index 13 is the
    // first to fail. The ordinary read above forgives an index that is too high but not a negative
    // one.
    EXPECT_THROW(l.getQuickly(13), jsem::IndexError);

    // These figures fit index + index / 5 + 10 in whole numbers: 10 gives 10 + 2 + 10 = 22 and 100
    // gives 100 + 20 + 10 = 130. Index 3 above gives 3 + 0 + 10 = 13.
    struct Growth {
        int32_t index, capacity;
    } growth[] = {{0, 10}, {10, 22}, {100, 130}};
    for (auto g : growth) {
        ZuSimpleObjLine fresh;
        fresh.set(g.index, s("y"));
        EXPECT_EQ(fresh.capacity(), g.capacity) << g.index;
    }
}

TEST(SimpleObjLine, SizeChangesKeepTheStorage) {
    ZuSimpleObjLine l = listOf({"a", "b", "c", "d"});
    // Shrinking must empty the dropped slots. The read does not stop at the size, as the
    // setQuickly case below shows, so "d" would otherwise still come back from index 3.
    l.setSize(2);
    EXPECT_EQ(l.get(3), nullptr);
    EXPECT_EQ(l.size(), 2);
    ZuSimpleObjLine m;
    m.set(3, s("x"));
    // Growing by setSize moves the size alone. The capacity stays 13, so indexes 13 to 49 count as
    // empty slots without any storage behind them.
    m.setSize(50);
    EXPECT_EQ(m.size(), 50);
    EXPECT_EQ(m.capacity(), 13);
    EXPECT_EQ(m.get(20), nullptr);
    // Reads of the whole list stay tolerant with the size beyond the storage.
    EXPECT_EQ(m.indexOf(s("x")), 3);
    EXPECT_EQ(m.lastIndexOf(s("x")), 3);
    EXPECT_FALSE(m.isEmpty());
    // Passes over the empty slots from 49 down to 4, takes "x" at 3 and leaves the size at 3.
    EXPECT_EQ(m.removeLast()->toString(), "x");
    EXPECT_EQ(m.size(), 3);

    ZuSimpleObjLine q = listOf({"a", "b", "c", "d"});
    // Index 8 fits the storage, so the value is stored, but the size is not raised to cover it.
    q.setQuickly(8, s("x"));
    EXPECT_EQ(q.size(), 4);
    EXPECT_EQ(q.get(8)->toString(), "x");
}

TEST(SimpleObjLine, WholeListOperations) {
    ZuSimpleObjLine empties;
    empties.setSize(3);
    // Emptiness is judged by the elements, not by the size: three empty slots still make an empty
    // list.
    EXPECT_TRUE(empties.isEmpty());
    empties.trim();
    EXPECT_EQ(empties.size(), 3);

    ZuSimpleObjLine l = listOf({"a", "b", nullptr, nullptr});
    EXPECT_EQ(l.removeLast()->toString(), "b");
    EXPECT_EQ(l.size(), 1);
    ZuSimpleObjLine none;
    EXPECT_EQ(none.removeLast(), nullptr);

    ZuSimpleObjLine p = listOf({nullptr, "a", nullptr, "b"});
    // Packing moves the elements to the front in their order and keeps the size at 4; trim() then
    // cuts the empty tail.
    p.pack();
    EXPECT_EQ(slots(p), "ab--");
    p.trim();
    EXPECT_EQ(p.size(), 2);

    ZuSimpleObjLine u;
    auto x = s("x");
    EXPECT_TRUE(u.addUnique(x));
    EXPECT_FALSE(u.addUnique(s("x"))); // equal texts count as the same element
    EXPECT_EQ(u.size(), 1);
    u.set(3, s("y"));
    // The list is now x, two empty slots, y, yet a search for null does not report the empty ones.
    EXPECT_FALSE(u.contains(nullptr));
    EXPECT_EQ(u.getFirst()->toString(), "x");

    ZuSimpleObjLine ins = listOf({"a", "c"});
    ins.add(1, s("b"));
    EXPECT_EQ(slots(ins), "abc");
    EXPECT_EQ(ins.remove(0)->toString(), "a");
    EXPECT_EQ(slots(ins), "bc");
    // The slot whose element equals the argument becomes empty: "bc" turns into "b-", with the
    // size kept.
    EXPECT_TRUE(ins.replaceNullWith(s("c")));
    EXPECT_EQ(slots(ins), "b-");
    EXPECT_THROW(ins.replaceNullWith(nullptr), jsem::NullReference);
}

TEST(SimpleObjLine, RemovePastTheEndChangesNothing) {
    ZuSimpleObjLine l = listOf({"a", "b"});
    // Index 2 lies within the storage but past the size, so nothing is removed. A negative index
    // also gives null here, whereas get(-1) throws.
    EXPECT_EQ(l.remove(2), nullptr);
    EXPECT_EQ(l.remove(-1), nullptr);
    EXPECT_EQ(slots(l), "ab");
    ZuSimpleObjLine empty;
    EXPECT_EQ(empty.remove(0), nullptr);
    EXPECT_EQ(empty.size(), 0);
}

TEST(SimpleObjLine, FreeIndexSearch) {
    ZuSimpleObjLine gap(10);
    gap.add(s("a"));
    gap.add(nullptr);
    gap.add(s("b"));
    EXPECT_EQ(gap.freeIndex(), 1);

    ZuSimpleObjLine full(10);
    for (int i = 0; i < 10; ++i)
        full.add(s("z"));
    // With no free slot the result is one past the range searched: 10 for ten full slots, and 21
    // below, where the range ends at 20.
    EXPECT_EQ(full.freeIndex(), 10);
    ZuSimpleObjLine full2(10);
    for (int i = 0; i < 10; ++i)
        full2.add(s("z"));
    EXPECT_EQ(full2.freeIndex(0, 20), 21);

    // The search ignores the size, and resumes where it last stopped.
    ZuSimpleObjLine l(5);
    l.set(0, s("a"));
    EXPECT_EQ(l.freeIndex(), 1);
    l.set(1, s("b"));
    EXPECT_EQ(l.freeIndex(), 2);
    EXPECT_EQ(l.freeIndex(2, 3), 4);
}

TEST(SimpleObjLine, TextForm) {
    ZuSimpleObjLine l = listOf({"a", nullptr});
    EXPECT_EQ(l.toString(), "num = 2\n[0] = a\n[1] = null\n");
}

TEST(SimpleObjLine, ShuffleFollowsTheGenerator) {
    // The order of 0..9 after a stable sort by one real drawn per element,
    // from the platform's generator seeded with 42 (an oracle row).
    auto tenDigits = [] {
        // Each value prints as one digit, so slots() shows the whole order as ten characters.
        ZuSimpleObjLine l;
        for (int32_t i = 0; i < 10; ++i)
            l.add(box(i));
        return l;
    };
    jsem::Random48 g1(42), g2(42);
    ZuSimpleObjLine a = tenDigits(), b = tenDigits();
    a.shuffle(g1);
    b.shuffle(g2);
    EXPECT_EQ(slots(a), slots(b));

    // A third generator with the same seed repeats the draws that shuffle() made. They must be
    // taken in element order, one for each index, before the sort.
    jsem::Random48 reference(42);
    std::vector<std::pair<double, int>> drawn;
    for (int i = 0; i < 10; ++i)
        drawn.emplace_back(reference.nextDouble(), i);
    // Compares only the drawn numbers, so equal draws would keep their index order.
    std::stable_sort(drawn.begin(), drawn.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::string expected;
    for (auto& d : drawn)
        expected += std::to_string(d.second);
    EXPECT_EQ(slots(a), expected);

    ZuSimpleObjLine one = listOf({"only"});
    jsem::Random48 g3(1);
    one.shuffle(g3);
    EXPECT_EQ(slots(one), "only");
    // Empty slots take part like elements.
    ZuSimpleObjLine holes = listOf({"a", nullptr, "b"});
    // No generator is passed, so the order is unknown and only the size can be checked.
    holes.shuffle();
    EXPECT_EQ(holes.size(), 3);
}

TEST(SimpleObjLine, SortingAndSearch) {
    ZuSimpleObjLine l = listOf({"d", "b", "a", "c"});
    l.sort(nullptr);
    EXPECT_EQ(slots(l), "abcd");
    ZuSimpleObjLine part = listOf({"d", "c", "b", "a"});
    // The range is half open: from 1 to 3 sorts indexes 1 and 2 only, which turns d c b a into d b
    // c a.
    part.sort(1, 3, nullptr);
    EXPECT_EQ(slots(part), "dbca");
    EXPECT_THROW(part.sort(3, 1, nullptr), jsem::InvalidArgument);
    EXPECT_THROW(part.sort(0, 99, nullptr), jsem::IndexError);
    ZuSimpleObjLine holes = listOf({"b", nullptr, "a"});
    EXPECT_THROW(holes.sort(nullptr), jsem::NullReference);

    // A comparator that orders by reversed text, and stability.
    ZuSimpleObjLine rev = listOf({"a", "c", "b"});
    rev.sort([](const ObjectRef& x, const ObjectRef& y) { return -x->compareTo(*y); });
    EXPECT_EQ(slots(rev), "cba");

    ZuSimpleObjLine sorted(4);
    for (const char* t : {"a", "c", "e", "g"})
        sorted.add(s(t));
    EXPECT_EQ(sorted.binarySearch(s("e")), 2);
    // A miss gives -(insertion point) - 1: "b" belongs at index 1, hence -2, and in an empty list
    // the point is 0, hence -1.
    EXPECT_EQ(sorted.binarySearch(s("b")), -2);
    ZuSimpleObjLine none;
    EXPECT_EQ(none.binarySearch(s("a")), -1);
}

TEST(SimpleObjLine, UnsupportedOperations) {
    ZuSimpleObjLine l = listOf({"a"});
    EXPECT_THROW(l.containsAll({}), jsem::UnsupportedOperation);
    // Removal by element is refused even though "a" is present; removal by index works.
    EXPECT_THROW(l.remove(s("a")), jsem::UnsupportedOperation);
    EXPECT_THROW(l.listIterator(), jsem::UnsupportedOperation);
    EXPECT_THROW(l.subList(0, 1), jsem::UnsupportedOperation);
    EXPECT_THROW(l.addAll(0, {}), jsem::UnsupportedOperation);
    LineIterator it = l.iterator();
    EXPECT_THROW(it.remove(), jsem::UnsupportedOperation);
}

TEST(SimpleObjLine, IteratorSnapshotAndCopies) {
    ZuSimpleObjLine l = listOf({"a", nullptr, "b"});
    LineIterator it = l.iterator();
    // The iterator was made before this change and must still deliver the old "a".
    l.set(0, s("changed"));
    std::string seen;
    while (it.hasNext())
        seen += jsem::textOf(it.next()) + ",";
    EXPECT_EQ(seen, "a,null,b,");
    EXPECT_THROW(it.next(), jsem::NoSuchElement);

    auto copy = l.clone();
    // The clone's storage is cut to the size, 3.
    EXPECT_EQ(copy->capacity(), 3);
    EXPECT_EQ(copy->get(0), l.get(0)); // elements are shared
    copy->set(0, s("other"));
    EXPECT_EQ(l.get(0)->toString(), "changed");

    std::vector<ObjectRef> shortArray(2);
    EXPECT_THROW(l.toArray(shortArray), jsem::IndexError);
    ZuSimpleObjLine fromList(l);
    EXPECT_EQ(slots(fromList), "changed-b");
}

TEST(PagedObjLine, PagesAndSharing) {
    ZuPagedObjLine l;
    EXPECT_EQ(l.capacity(), 0);
    l.set(10001, s("x"));
    // This fits eleven pages of 10000 slots: index 10001 falls on page 1, and a page table grown
    // for index 1 by the simple list's rule has 1 + 0 + 10 entries.
    EXPECT_EQ(l.capacity(), 110000);
    EXPECT_EQ(l.size(), 10002);
    EXPECT_EQ(l.get(10001)->toString(), "x");
    EXPECT_EQ(l.get(5), nullptr);
    EXPECT_EQ(l.get(999999), nullptr);
    EXPECT_THROW(l.getQuickly(5), jsem::IndexError); // page 0 does not exist

    ZuPagedObjLine small(3);
    for (const char* t : {"a", "b", "c", "d"})
        small.add(s(t));
    small.setSize(2);
    EXPECT_EQ(small.get(3)->toString(), "d"); // beyond the size, still readable
    auto copy = small.clone();
    copy->set(0, s("z"));
    EXPECT_EQ(small.get(0)->toString(), "z"); // the page table is shared
    small.pack();
    small.clear();
    EXPECT_EQ(small.capacity(), 0);
}

TEST(WeakObjLine, ElementsAreNotKeptAlive) {
    ZuWeakObjLine l;
    auto kept = s("kept");
    l.add(kept);
    // The boxed string has no other owner and dies at the end of this statement, while `kept`
    // holds the first one. The dead slot still counts towards the size.
    l.add(s("gone"));
    EXPECT_EQ(l.size(), 2);
    EXPECT_EQ(l.get(0), kept);
    EXPECT_EQ(l.get(1), nullptr);
    EXPECT_EQ(l.getQuickly(1), nullptr);
    auto copy = l.clone();
    copy->set(2, kept);
    EXPECT_EQ(l.size(), 3); // the inner list is shared
}
