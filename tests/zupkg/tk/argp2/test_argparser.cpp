// The option parser: values, operands, failures and the usage text.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "zupkg/tk/argp2/ZuArgParser.hpp"

using namespace zupkg::tk::argp2;

namespace {
// A missing list gives "none" and an empty one gives "", so a test can tell the two apart. The "|"
// after each value keeps the borders visible: {"3", "4"} gives "3|4|".
std::string joined(const Texts& t) {
    if (!t) return "none";
    std::string s;
    for (const auto& v : *t)
        s += v + "|";
    return s;
}

// Declares the options after the arguments are stored, which works because the arguments are
// sorted into options and operands at the first query and not in the constructor. The number caps
// the values an option takes: -size takes up to two, and -h, declared without a number, takes
// none, so a word after it stays an operand.
ZuArgParser displayer(std::vector<std::string> args) {
    ZuArgParser p(std::string("vistra3"), std::move(args));
    p.setOption("-h");
    p.setOption("-help");
    p.setOption("-size", 2);
    p.setOption("-res", 2);
    p.setOption("-sync", 1);
    return p;
}
} // namespace

TEST(ArgParser, ValuesAndOperands) {
    // An option stops collecting at the next declared option or at its cap. "-size 3 -sync on f"
    // leaves -size with only "3", and "-size 3 4 5" leaves "5" as an operand. When an option is
    // repeated, the later values replace the earlier ones.
    struct Case {
        std::vector<std::string> args;
        const char* option;
        bool given;
        const char* values;
        const char* others;
    } cases[] = {
        {{"-size", "3", "-sync", "on", "f"}, "-size", true, "3|", "f|"},
        {{"-size", "3", "-sync", "on", "f"}, "-sync", true, "on|", "f|"},
        {{"-size", "3", "4", "5"}, "-size", true, "3|4|", "5|"},
        {{"-sync", "on", "-sync", "off"}, "-sync", true, "off|", "none"},
        {{"-sync"}, "-sync", true, "none", "none"},
        {{"a.csv", "-h", "b.csv"}, "-h", true, "none", "a.csv|b.csv|"},
        {{"-res", "-1", "0.5"}, "-res", true, "-1|0.5|", "none"}, // "-1" is no declared option
        {{"x"}, "-size", false, "none", "x|"},
    };
    // The check() call has to come first, because getValues() without a name reads the option that
    // check() last found. In the last row nothing was found, so there are no values at all.
    for (const auto& c : cases) {
        ZuArgParser p = displayer(c.args);
        EXPECT_EQ(p.check(c.option), c.given) << c.option;
        EXPECT_EQ(joined(p.getValues()), c.values) << c.option;
        EXPECT_EQ(joined(p.getOthers()), c.others) << c.option;
    }
}

TEST(ArgParser, ReadingValues) {
    ZuArgParser p = displayer({"-size", "640", "480", "-res", "0.1", "1e-2", "-sync", "on"});
    // Besides answering, check() makes -size current, and length() and the next calls then work on
    // its values in order.
    ASSERT_TRUE(p.check("-size"));
    EXPECT_EQ(p.length(), 2);
    EXPECT_EQ(p.nextInt(), 640);
    EXPECT_EQ(p.nextInt(), 480);
    // Past the last value nextString() gives an empty result, while the number readers throw.
    EXPECT_EQ(p.nextString(), std::nullopt);
    EXPECT_THROW(p.nextInt(), jsem::NumberFormatError); // used up
    ASSERT_TRUE(p.check("-res"));
    EXPECT_EQ(p.nextDouble(), 0.1);
    EXPECT_EQ(p.nextDouble(), 0.01);
    // Reading by index does not depend on the next calls, so it still works after both values have
    // been consumed. Index 2 is one past the end.
    EXPECT_EQ(p.getValue(1), "1e-2");
    EXPECT_THROW(p.getValue(2), jsem::IndexError);
    // An absent option leaves the one before current.
    ZuArgParser q = displayer({"-sync", "on"});
    ASSERT_TRUE(q.check("-sync"));
    EXPECT_FALSE(q.check("-size"));
    EXPECT_EQ(joined(q.getValues()), "on|");
    EXPECT_EQ(q.nextString(), std::optional<std::string>("on"));
    EXPECT_EQ(joined(q.getValues(std::string("-sync"))), "on|");
    // A declared option that was not given falls back to the current option's values, so this
    // result alone does not show that -res is absent.
    EXPECT_EQ(joined(q.getValues(std::string("-res"))), "on|");
}

TEST(ArgParser, BadValuesNameTheOption) {
    ZuArgParser p = displayer({"-size", "wide", "2.5"});
    ASSERT_TRUE(p.check("-size"));
    try {
        p.nextInt();
        FAIL();
    } catch (const jsem::NumberFormatError& e) {
        // The message must carry both the option and the offending text, so that a user can find
        // the argument.
        EXPECT_NE(e.message()->find("-size"), std::string::npos);
        EXPECT_NE(e.message()->find("wide"), std::string::npos);
    }
    EXPECT_THROW(p.nextInt(), jsem::NumberFormatError); // 2.5 is no integer
    ZuArgParser r = displayer({"-res", "0.1"});
    ASSERT_TRUE(r.check("-res"));
    EXPECT_EQ(r.nextDouble(), 0.1);
    EXPECT_THROW(r.nextDouble(), jsem::NumberFormatError); // the second value is missing
}

TEST(ArgParser, UndeclaredOptionsAndLateDeclarations) {
    ZuArgParser p(std::vector<std::string>{"-w", "f"});
    EXPECT_EQ(joined(p.getOthers()), "-w|f|"); // before any query every argument
    try {
        // This first query also sorts the arguments. "-w" is not declared yet, so it is filed as
        // an operand before the exception leaves.
        p.check("-w");
        FAIL();
    } catch (const ZuNoSuchOptionDeclaredException& e) {
        EXPECT_EQ(e.message().value_or(""), "そのようなオプションは宣言されていません：-w");
    }
    p.setOption("-w");
    // The name is known now, so check() answers false and does not throw, but the arguments are
    // not sorted again.
    EXPECT_FALSE(p.check("-w")); // declared after the arrangement ran
    // An undeclared name throws here too; the fallback to the current values is for declared
    // names.
    EXPECT_THROW(p.getValues(std::string("-q")), ZuNoSuchOptionDeclaredException);
}

TEST(ArgParser, UsageText) {
    ZuArgParser p(std::string("vistra"), {"-sample", "f"});
    p.setOption("-sample", 1, std::string("サンプルプログラムを実行する"));
    ASSERT_TRUE(p.check("-sample"));
    EXPECT_EQ(p.toString(), "* CommandName : vistra\n"
                            "* Options\n"
                            "\t-sample[1] is specified with \"f\"\n"
                            "\t\tサンプルプログラムを実行する\n"
                            "* Others are not specified.");

    // The 450 characters must be printed as pieces of 200, 200 and 50, each on its own indented
    // line. The different first character would show a piece that starts at the wrong place.
    std::string comment(450, 'c');
    comment[0] = 'A';
    ZuArgParser q(std::string("tool"), {"in", "out"}, std::string("does things"));
    q.setOption("-v", 0);
    q.setHR();
    // A count of -1 prints no brackets, whereas 0 prints "[0]". An option without a comment still
    // gets its empty indented line, and the rule set by setHR() stands between the options
    // declared before and after it.
    q.setOption("-k", -1, comment);
    q.setOption("-n", 2);
    EXPECT_EQ(q.toString(), "* CommandName : tool\n"
                            "* Explanation : does things\n"
                            "* Options\n"
                            "\t-v[0]\n"
                            "\t\t\n"
                            "\t------------------------------\n"
                            "\t-k\n"
                            "\t\t" +
                                comment.substr(0, 200) + "\n\t\t" + comment.substr(200, 200) + "\n\t\t" +
                                comment.substr(400) +
                                "\n"
                                "\t-n[2]\n"
                                "\t\t\n"
                                "* Others = in, out");
    // Without a command name the text starts at the options. Several values are joined by one
    // blank inside a single pair of quotes.
    ZuArgParser two(std::vector<std::string>{"-n", "1", "2"});
    two.setOption("-n", 2);
    two.check("-n");
    EXPECT_EQ(two.toString(),
              "* Options\n\t-n[2] is specified with \"1 2\"\n\t\t\n* Others are not specified.");
}
