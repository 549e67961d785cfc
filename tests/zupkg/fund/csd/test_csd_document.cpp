// Keyed-row documents: reading, links, templates, key order, writing and the
// failures of bad lines and duplicate keys.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "jsem/Regex.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csd/CSDRowManager.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/csd/ZuCSData.hpp"
#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/csd/sample2/sample2.hpp"

using namespace zupkg::fund::csd;
using jsem::box;
using jsem::ObjectRef;
using testsupport::kindOf;
using testsupport::messageOf;
using testsupport::outcome;

namespace {

std::string textOf(const ZuCSData& doc, const std::optional<std::string>& format = "%1.5g") {
    std::string out;
    return doc.toAppendable(out, format);
}

// A typed row with one field of each counted kind.
class Holder final : public ZuSimpleCSDRow {
public:
    Holder() : ZuSimpleCSDRow("holder") {}
    std::string keyPrefix() const override { return "holder"; }
    std::shared_ptr<ZuCSDRow> newOfSameType() const override { return make<Holder>(); }
    void popAll() override {
        ZuSimpleCSDRow::popAll();
        popFor(box("n"));
        n = popInt();
        label = popString();
        other = asRow(pop());
    }
    void pushAll() override {
        ZuSimpleCSDRow::pushAll();
        push(box("n"));
        push(box(n));
        push(label ? box(*label) : nullptr);
        push(other);
    }
    int32_t n = 0;
    std::optional<std::string> label;
    ZuCSDRowRef other;
    int pops = 0;
};

} // namespace

TEST(CSData, ReadLinksAndWritesInKeyOrder) {
    ZuCSData doc;
    doc.parse("# head\n"
              "$root$k31,triangles,$point$9,$point$10,$missing$1\r\n"
              "\n"
              "  # indented comment\r"
              "$point$9,1.5f,\"a, b\",,true\n"
              "$point$10,2,$root$k31\n",
              nullptr);
    ASSERT_EQ(doc.rows().size(), 3u);
    auto root = std::dynamic_pointer_cast<ZuSimpleCSDRow>(doc.get("$root$k31"));
    ASSERT_TRUE(root);
    // Links forward, backward and to a missing key.
    EXPECT_EQ(root->get(2), ObjectRef(doc.get("$point$9")));
    EXPECT_EQ(root->get(3), ObjectRef(doc.get("$point$10")));
    EXPECT_EQ(root->get(4), nullptr);
    EXPECT_EQ(doc.get("$point$10")->get(2), ObjectRef(root));
    EXPECT_EQ(kindOf(doc.get("$point$9")->get(1)), "F1.5");
    EXPECT_EQ(doc.comments(), "# head\n  # indented comment\n");
    // Keys sort as texts; comments first; a float as its plain text, quotes kept.
    EXPECT_EQ(textOf(doc), "# head\n  # indented comment\n"
                           "$point$10,2,$root$k31\n"
                           "$point$9,1.5,\"a, b\",,true\n"
                           "$root$k31,triangles,$point$9,$point$10,\n");
    // The cursors were set by popAll.
    EXPECT_EQ(root->popCursor(), 1);
}

TEST(CSData, KeysSortByUtf16Units) {
    ZuCSData doc;
    for (const char* k : {"$a$\uFF21", "$a$\U0001F600", "$a$z", "$a$\u00e9x", "$a$\u00e8x", "$A$1", "$a.b$1",
                          "$a_b$1", "$a$\uFF21\u00e9", "$a$\uFF21\u00e8"})
        doc.parse(std::string(k) + "\n", nullptr);
    std::vector<std::string> keys;
    for (const auto& [k, row] : doc.rows())
        keys.push_back(k);
    // The supplementary character (a surrogate pair, D83D) sorts below
    // U+FF21; keys that differ only in a character's last byte are distinct.
    const std::vector<std::string> expected = {
        "$A$1",          "$a$z",      "$a$\u00e8x",      "$a$\u00e9x",
        "$a$\U0001F600", "$a$\uFF21", "$a$\uFF21\u00e8", "$a$\uFF21\u00e9",
        "$a.b$1",        "$a_b$1"};
    EXPECT_EQ(keys, expected);
}

TEST(CSData, BadLinesFailAndKeepEarlierRows) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"abc,1", "The string \"abc\" is not a CSD key."},
        {"5,1", "The string \"5\" is not a CSD key."},
        {"true", "The string \"true\" is not a CSD key."},
        {"   ", "The string \"\" is not a CSD key."},
        {",x", "The string \"\" is not a CSD key."},
        {"$é$1", "The string \"$é$1\" is not a CSD key."},
        {"\"$a$1\",2", "The string \"\"$a$1\"\" is not a CSD key."},
        {"$a$1,dup", "The key \"$a$1\" is not unique."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ZuCSData doc;
        EXPECT_EQ(messageOf([&] {
                      doc.parse("$a$1,$b$1\n$b$1,x\n" + std::string(c.line) + "\n$c$1,y\n", nullptr);
                  }),
                  c.message);
        // The rows before the line stay, unlinked and unpopped.
        EXPECT_EQ(doc.rows().size(), 2u);
        EXPECT_EQ(kindOf(doc.get("$a$1")->get(1)), "T$b$1");
        EXPECT_EQ(doc.get("$c$1"), nullptr);
    }
}

TEST(CSData, ReadingTwiceFailsAtTheFirstKey) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("d.csd"), "$a$1,$b$2\n$b$2,1\n");
    ZuCSData doc;
    doc.read(dir.file("d.csd"));
    EXPECT_EQ(messageOf([&] { doc.read(dir.file("d.csd")); }), "The key \"$a$1\" is not unique.");
    EXPECT_EQ(outcome([&] { doc.read(dir.file("none.csd")); }), "jsem.FileNotFound");
    EXPECT_EQ(outcome([&] { doc.read(std::nullopt); }), "jsem.NullReference");
    // A second parse links and pops every row again, the earlier ones too.
    doc.parse("$c$3,$a$1\n", nullptr);
    EXPECT_EQ(doc.get("$c$3")->get(1), ObjectRef(doc.get("$a$1")));
}

TEST(CSData, LineSeparatorsInsideLinesAreCellCharacters) {
    // Only LF, CR LF and CR end a line; U+0085, U+2028 and U+2029 stay in
    // their cells and the reader moves on.
    ZuCSData doc;
    doc.parse("$a$1,x\u2028y,\u0085,z\u2029\n$b$2,1\n", nullptr);
    auto a = std::dynamic_pointer_cast<ZuSimpleCSDRow>(doc.get("$a$1"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 4);
    EXPECT_EQ(kindOf(a->get(1)), "Tx\u2028y");
    EXPECT_EQ(kindOf(a->get(2)), "T\u0085");
    EXPECT_EQ(kindOf(a->get(3)), "Tz\u2029");
    EXPECT_TRUE(doc.get("$b$2"));
}

TEST(CSData, PlainRowsTakeASerialAndTemplateRowsNone) {
    ZuCSData doc;
    doc.register_(std::make_shared<Holder>());
    int32_t before = CSDRowManager::serialNumber();
    doc.parse("$plain$1,2\n", nullptr);
    EXPECT_EQ(CSDRowManager::serialNumber(), before + 1);
    ZuCSData typed;
    typed.register_(std::make_shared<Holder>());
    before = CSDRowManager::serialNumber();
    typed.parse("$holder$1,n,3,label,$plain$1\n$plain$1,2\n$holder2$1,n\n", nullptr);
    // One number for each of the two plain rows, none for the typed one.
    EXPECT_EQ(CSDRowManager::serialNumber(), before + 2);
    auto h = std::dynamic_pointer_cast<Holder>(typed.get("$holder$1"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->n, 3);
    EXPECT_EQ(h->label, "label");
    EXPECT_EQ(h->other, typed.get("$plain$1"));
    // A prefix that only starts like the template's is a plain row.
    EXPECT_FALSE(std::dynamic_pointer_cast<Holder>(typed.get("$holder2$1")));
    // Written without pushAll, the consumed values are empty and the key stays.
    EXPECT_EQ(textOf(typed), "$holder$1,,,,\n$holder2$1,n\n$plain$1,2\n");
    // A second parse pops every row again: a typed row popped twice has
    // nothing left to pop.
    EXPECT_EQ(outcome([&] { typed.parse("$other$1\n", nullptr); }), "zupkg.fund.debug.ZuExceptionWrapper");
}

TEST(CSData, TypedRowsRoundTripThroughText) {
    ZuCSData out;
    auto a = std::make_shared<Holder>();
    auto b = std::make_shared<Holder>();
    a->n = -7;
    a->label = "ラベル, with comma";
    a->other = b;
    b->n = 2147483647;
    b->other = a; // a cycle: trace stops at stored keys
    out.trace(a);
    EXPECT_EQ(out.rows().size(), 2u);
    testsupport::TempDir dir;
    out.print(dir.file("h.csd"));

    ZuCSData in;
    in.register_(std::make_shared<Holder>());
    in.read(dir.file("h.csd"));
    auto a2 = std::dynamic_pointer_cast<Holder>(in.get(jsem::textOf(a->get(0))));
    auto b2 = std::dynamic_pointer_cast<Holder>(in.get(jsem::textOf(b->get(0))));
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(a2->n, -7);
    // A text with a comma and no quotes splits into two cells on re-reading.
    EXPECT_EQ(a2->label, "ラベル");
    // The second half took the link's place, so the link stands one further on.
    EXPECT_EQ(a2->other, nullptr);
    EXPECT_EQ(kindOf(a2->get(4)), "none");
    EXPECT_EQ(a2->get(5), ObjectRef(b2));
    EXPECT_EQ(b2->n, 2147483647);
    EXPECT_EQ(b2->label, std::nullopt);
    EXPECT_EQ(b2->other, ZuCSDRowRef(a2));
    // Fields are the typed rows' own references: their rings are theirs to break.
    a->other.reset();
    b->other.reset();
    b2->other.reset();
}

TEST(CSData, TraceStoresWhatTheRowReaches) {
    ZuCSData doc;
    auto leaf = std::make_shared<ZuSimpleCSDRow>(std::string("leaf"));
    auto byKey = std::make_shared<ZuSimpleCSDRow>(std::string("bykey"));
    auto root = std::make_shared<ZuSimpleCSDRow>(std::string("root"));
    root->add(leaf);
    root->add(box(jsem::textOf(byKey->get(0)))); // a key text reaches a stored row only
    doc.trace(root);
    EXPECT_EQ(doc.rows().size(), 2u);
    EXPECT_EQ(root->pushCursor(), 1);
    EXPECT_EQ(leaf->pushCursor(), 1);
    doc.set(byKey);
    ZuCSData other;
    other.set(byKey);
    other.trace(root);
    EXPECT_EQ(other.rows().size(), 3u);
    // A key already stored is not followed, even for another object.
    ZuCSData third;
    auto impostor = std::make_shared<ZuSimpleCSDRow>();
    impostor->set(0, root->get(0));
    third.set(impostor);
    third.trace(root);
    EXPECT_EQ(third.rows().size(), 1u);
    EXPECT_EQ(third.get(jsem::textOf(root->get(0))), ZuCSDRowRef(impostor));
    // A long chain of links needs no deep call stack, to store or to free.
    ZuCSData chain;
    auto head = std::make_shared<ZuSimpleCSDRow>();
    auto cur = head;
    for (int i = 0; i < 1000000; ++i) {
        auto next = std::make_shared<ZuSimpleCSDRow>();
        cur->add(next);
        cur = next;
    }
    cur.reset();
    chain.trace(head);
    EXPECT_EQ(chain.rows().size(), 1000001u);
    chain.clearRows();
    head.reset();
}

TEST(CSData, LongChainsReadAndFree) {
    // Each row links the next, and the rows stand in the order that frees
    // the head of the chain first.
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += "$c$" + std::to_string(1000000 + i) + ",$c$" + std::to_string(1000001 + i) + "\n";
    {
        ZuCSData doc;
        doc.parse(text, nullptr);
        EXPECT_EQ(doc.rows().size(), 300000u);
        EXPECT_EQ(asRow(doc.get("$c$1000000")->get(1)), doc.get("$c$1000001"));
    }
    SUCCEED();
}

TEST(CSData, SearchCommentsAndClearing) {
    ZuCSData doc;
    doc.parse("$root$k31,1\n$grooted$2,2\n$rxot$3\n$point$1\n", nullptr);
    auto found = doc.searchFor("root");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(jsem::textOf(found[0]->get(0)), "$grooted$2");
    EXPECT_EQ(jsem::textOf(found[1]->get(0)), "$root$k31");
    EXPECT_EQ(doc.searchFor("r.ot").size(), 3u); // the pattern is a regular expression
    EXPECT_TRUE(doc.searchFor("nothing").empty());

    doc.addCmt(std::string("glued"));
    doc.addCmt(std::nullopt);
    EXPECT_EQ(textOf(doc).substr(0, 26), "gluednull$grooted$2,2\n$poi");
    doc.addArgs(std::string("sample"), nullptr, std::string("note"));
    EXPECT_TRUE(jsem::regexMatches("gluednull# At .*, sample, note\n", *doc.comments())) << *doc.comments();

    EXPECT_EQ(doc.remove("$point$1")->size(), 1);
    EXPECT_EQ(doc.remove("$point$1"), nullptr);
    doc.register_(std::make_shared<Holder>());
    doc.clearRows();
    EXPECT_TRUE(doc.rows().empty());
    EXPECT_TRUE(doc.comments());
    EXPECT_TRUE(doc.templates());
    doc.clear();
    EXPECT_FALSE(doc.comments());
    EXPECT_FALSE(doc.templates());
}

TEST(CSData, TraceOutputAndWriteFailures) {
    ZuCSData doc;
    jsem::StringPrintStream trace;
    doc.parse("# c\n\n$a$1,2.5,x\n", &trace);
    EXPECT_EQ(trace.text(), ">># c\n>>\n>>$a$1,2.5,x\n>S$a$1|D2.5|Sx|\n");
    EXPECT_EQ(outcome([&] { doc.print(std::string("/dev/full")); }), "jsem.IOError");
    testsupport::TempDir dir;
    EXPECT_EQ(outcome([&] { doc.print(dir.file("no/such/d.csd")); }), "jsem.FileNotFound");
    doc.print(dir.file("d.csd"), std::nullopt);
    EXPECT_EQ(testsupport::readAll(dir.file("d.csd")), "# c\n$a$1,2.5,x\n");
}

TEST(CSData, TemplatesMakeRowsOfExactlyTheirType) {
    // A typed row that does not say how to make its own kind.
    class Forgetful final : public ZuSimpleCSDRow {
    public:
        Forgetful() : ZuSimpleCSDRow("forgetful") {}
        std::string keyPrefix() const override { return "forgetful"; }
    };
    ZuCSData doc;
    doc.register_(std::make_shared<Forgetful>());
    const int32_t before = CSDRowManager::serialNumber();
    EXPECT_EQ(outcome([&] { doc.parse("$forgetful$1,2\n", nullptr); }), "jsem.TypeMismatch");
    EXPECT_EQ(CSDRowManager::serialNumber(), before);
    EXPECT_TRUE(doc.rows().empty());
    // The first template of the prefix, in registration order, makes the row.
    ZuCSData two;
    two.register_({std::make_shared<ZuSimpleCSDRow>(std::string("h")), std::make_shared<Holder>()});
    two.parse("$holder$1,n,1\n", nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<Holder>(two.get("$holder$1")));
}

TEST(CSData, RowsInRingsAreFreedWithTheDocument) {
    const std::string ring = "$a$1,$b$1\n$b$1,$c$1\n$c$1,$a$1,$d$1\n$d$1,x\n";
    std::weak_ptr<ZuCSDRow> a, d;
    {
        ZuCSData doc;
        doc.parse(ring, nullptr);
        a = doc.get("$a$1");
        d = doc.get("$d$1");
    }
    EXPECT_TRUE(a.expired());
    EXPECT_TRUE(d.expired());
    // A row held from outside keeps its links, and what they reach.
    ZuCSDRowRef held;
    {
        ZuCSData doc;
        doc.parse(ring, nullptr);
        held = doc.get("$b$1");
        d = doc.get("$d$1");
        doc.clearRows();
        EXPECT_FALSE(d.expired());
    }
    ASSERT_TRUE(held);
    auto c = asRow(held->get(1));
    ASSERT_TRUE(c);
    EXPECT_EQ(jsem::textOf(c->get(0)), "$c$1");
    EXPECT_EQ(jsem::textOf(asRow(c->get(2))->get(1)), "x");
    EXPECT_EQ(asRow(asRow(c->get(1))->get(1)), held);
    // Breaking the ring by hand frees it.
    c.reset();
    held->set(1, nullptr);
    held.reset();
    EXPECT_TRUE(d.expired());
}

TEST(CSData, RingsHeldByTypedFieldsAreFreedWithTheDocument) {
    // The root's typed list holds the triangle, which links to itself: the
    // triangle is only free once the root is gone. The root's pop fails
    // (one triangle of two), or the triangle's (a triangle is no point),
    // which leaves the rows as they were linked.
    namespace sample2 = zupkg::fund::csd::sample2;
    for (const char* text :
         {"$root$r,triangles,2,$triangle$t1\n$triangle$t1,$triangle$t1\n",
          "$root$r,triangles,1,$triangle$t1,gravity,\n$triangle$t1,points,1,$triangle$t1\n"}) {
        SCOPED_TRACE(text);
        std::weak_ptr<ZuCSDRow> triangle, root;
        {
            ZuCSData doc;
            doc.register_(std::make_shared<sample2::Root>());
            doc.register_(std::make_shared<sample2::Triangle>());
            try {
                doc.parse(text, nullptr);
            } catch (const jsem::Failure&) {
            }
            triangle = doc.get("$triangle$t1");
            root = doc.get("$root$r");
            ASSERT_FALSE(triangle.expired());
        }
        EXPECT_TRUE(root.expired());
        EXPECT_TRUE(triangle.expired());
    }
}
