// The two keyed-row demonstrations on a hand-made document of two
// triangles: the centres, worked out by hand and by an independent Python
// script, and what each program keeps of the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "jsem/Regex.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/csd/sample1/sample1.hpp"
#include "zupkg/fund/csd/sample2/sample2.hpp"

using testsupport::linesOf;
using testsupport::messageOf;
using testsupport::TempDir;

namespace {

// Triangle t1 has the centre (1, 1), t2 ((0 + 3 + 6) / 3, (3 + 3 + 0.5) / 3) = (3, 2.1667).
const char* kTwoTriangles = "# two triangles\n"
                            "$root$r1,triangles,2,$triangle$t1,$triangle$t2,gravity,$gravity$old\n"
                            "$triangle$t1,points,3,$point$a,$point$b,$point$c\n"
                            "$triangle$t2,points,3,$point$c,$point$d,$point$e\n"
                            "$point$a,0,0\n"
                            "$point$b,3,0\n"
                            "$point$c,0,3\n"
                            "$point$d,3,3\n"
                            "$point$e,6,0.5\n"
                            "$gravity$old,三角形の個数,0,各三角形の重心\n";

// The values are kept without the key, which is made anew on each run. Reals have five significant
// digits, so 3 is written 3.0000 and 6.5 / 3 becomes 2.1667.
const char* kCentresByHand = "三角形の個数,2,各三角形の重心,第1個目,1.0000,1.0000,第2個目,3.0000,2.1667";

// Reads the document as plain comma-separated text and prints the values of
// the gravity row the programs make, reals in five significant digits.
const char* kOracle = R"PY(
import sys
rows = {}
for line in open(sys.argv[1], encoding='utf-8'):
    line = line.rstrip('\n')
    if not line or line.lstrip().startswith('#'):
        continue
    cells = [c.strip() for c in line.split(',')]
    rows[cells[0]] = cells[1:]
root = rows[sorted(k for k in rows if 'root' in k)[0]]
n = int(root[1])
out = ['三角形の個数', str(n), '各三角形の重心']
for i in range(n):
    tri = rows[root[2 + i]]
    m = int(tri[1])
    pts = [rows[k] for k in tri[2:2 + m]]
    gx = sum(float(p[0]) for p in pts) / m
    gy = sum(float(p[1]) for p in pts) / m
    out += ['第%d個目' % (i + 1), '%#.5g' % gx, '%#.5g' % gy]
print(','.join(out))
)PY";

struct Output {
    std::vector<std::string> lines;
};

// Program must offer a static run taking the input path, the output path and the arguments. The
// output is read into memory before the directory object goes out of scope.
template <class Program> Output runOn(const std::string& input) {
    TempDir dir;
    testsupport::writeAll(dir.file("in.csd"), input);
    // The absent second argument tests how a missing value is shown: the heading line ends in "-x
    // null".
    Program::run(dir.file("in.csd"), dir.file("out.csd"), {std::string("-x"), std::nullopt});
    return {linesOf(testsupport::readAll(dir.file("out.csd")))};
}

// The values of the first line whose key starts with prefix, after the key.
std::string valuesOf(const Output& r, const std::string& prefix) {
    // The result starts with the comma after the key, so expected texts start with one too. A
    // matching line without a comma would make substr throw, since find then returns npos.
    for (const auto& l : r.lines)
        if (l.rfind(prefix, 0) == 0) return l.substr(l.find(','));
    // A missing row gives a text that no real row equals, so the failed comparison itself names
    // the prefix.
    return "<no row " + prefix + ">";
}

} // namespace

// Checks the expected text against a separate calculation before the other tests rely on it. The
// script needs a working Python, and its exit status is checked first so that its error text is
// shown.
TEST(CSDSamples, TheOracleAgreesWithTheHandWork) {
    TempDir dir;
    testsupport::writeAll(dir.file("in.csd"), kTwoTriangles);
    auto r = testsupport::runPython(kOracle, {dir.file("in.csd")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kCentresByHand) + "\n");
}

TEST(CSDSamples, PlainRowsKeepEverythingAndLinkTheCentres) {
    Output r = runOn<zupkg::fund::csd::sample1::sample1>(kTwoTriangles);
    // Two comment lines, the new row and the nine rows of the input make twelve.
    ASSERT_EQ(r.lines.size(), 12u);
    EXPECT_EQ(r.lines[0], "# two triangles");
    EXPECT_TRUE(jsem::regexMatches("# At .*, sample -x null", r.lines[1])) << r.lines[1];
    // The new plain row sorts first and holds the centres.
    EXPECT_TRUE(jsem::regexMatches(R"(\$\.\$[0-9a-z]+,.*)", r.lines[2])) << r.lines[2];
    EXPECT_EQ(r.lines[2].substr(r.lines[2].find(',') + 1), kCentresByHand);
    // The key is taken from the output because its page and serial vary. Finding the same key at
    // the end of the root line below proves that the link leads to the new row.
    const std::string newKey = r.lines[2].substr(0, r.lines[2].find(','));
    // The old gravity row stays in the output although the root no longer links to it.
    EXPECT_EQ(r.lines[3], "$gravity$old,三角形の個数,0,各三角形の重心");
    EXPECT_EQ(r.lines[4], "$point$a,0,0");
    // Plain rows keep the kind each cell was read as: 6 stays an integer, while 0.5 is a real and
    // gets five significant digits.
    EXPECT_EQ(r.lines[8], "$point$e,6,0.50000");
    EXPECT_EQ(r.lines[9], "$root$r1,triangles,2,$triangle$t1,$triangle$t2,gravity," + newKey);
    EXPECT_EQ(r.lines[10], "$triangle$t1,points,3,$point$a,$point$b,$point$c");
}

// With the key at 0, the label and count at 1 and 2 and three links after them, "gravity" is value
// 6 and its link value 7. A fixed index that suits two triangles would overwrite the label here.
TEST(CSDSamples, PlainRowsWithThreeTrianglesLinkAfterTheLabel) {
    // The gravity link follows the n triangle links and the label.
    std::string three = "$root$r1,triangles,3,$triangle$t1,$triangle$t1,$triangle$t2,gravity,\n"
                        "$triangle$t1,points,1,$point$a\n"
                        "$triangle$t2,points,2,$point$a,$point$b\n"
                        "$point$a,1,2\n"
                        "$point$b,3,4\n";
    Output r = runOn<zupkg::fund::csd::sample1::sample1>(three);
    const std::string root = valuesOf(r, "$root$");
    EXPECT_TRUE(jsem::regexMatches(
        R"(,triangles,3,\$triangle\$t1,\$triangle\$t1,\$triangle\$t2,gravity,\$\.\$\w+)", root))
        << root;
    // A triangle listed twice is counted twice. t1 has the single point (1, 2) as its centre, and
    // t2 has ((1 + 3) / 2, (2 + 4) / 2) = (2, 3).
    EXPECT_EQ(valuesOf(r, "$.$"),
              ",三角形の個数,3,各三角形の重心,第1個目,1.0000,2.0000,第2個目,1.0000,2.0000,"
              "第3個目,2.0000,3.0000");
}

// The output is built from what can be reached from the root. Replacing the root's gravity link
// therefore drops the old row, leaving two comment lines and nine rows.
TEST(CSDSamples, TypedRowsKeepWhatTheRootReaches) {
    Output r = runOn<zupkg::fund::csd::sample2::sample2>(kTwoTriangles);
    ASSERT_EQ(r.lines.size(), 11u);
    EXPECT_EQ(r.lines[0], "# two triangles");
    EXPECT_TRUE(jsem::regexMatches("# At .*, sample -x null", r.lines[1])) << r.lines[1];
    // The old gravity row is gone; the new one has a fresh key.
    EXPECT_TRUE(jsem::regexMatches(R"(\$gravity\$[0-9a-z]+,.*)", r.lines[2])) << r.lines[2];
    // The pattern above would accept the old key as well, so this line rules it out. rfind from
    // position 0 returns 0 exactly when the line starts with that text.
    EXPECT_NE(r.lines[2].rfind("$gravity$old", 0), 0u);
    EXPECT_EQ(r.lines[2].substr(r.lines[2].find(',') + 1), kCentresByHand);
    const std::string newKey = r.lines[2].substr(0, r.lines[2].find(','));
    // Points are written back from their fields, as reals.
    EXPECT_EQ(r.lines[3], "$point$a,0.0000,0.0000");
    EXPECT_EQ(r.lines[7], "$point$e,6.0000,0.50000");
    EXPECT_EQ(r.lines[8], "$root$r1,triangles,2,$triangle$t1,$triangle$t2,gravity," + newKey);
    EXPECT_EQ(r.lines[9], "$triangle$t1,points,3,$point$a,$point$b,$point$c");
    EXPECT_EQ(r.lines[10], "$triangle$t2,points,3,$point$c,$point$d,$point$e");
}

TEST(CSDSamples, InputsTheProgramsCannotUse) {
    struct Case {
        const char* input;
        const char* message1; // sample1
        const char* message2; // sample2
    };
    // A key such as "$grooted$1" contains "root" and is picked as the root, so the failure comes
    // later. Positions differ between the messages: sample1 counts values from the key at 0,
    // making the first triangle value 3, while sample2 counts triangles from 0. In the last case a
    // triangle lists itself as a point, so sample1 meets its label "points" where a number
    // belongs, and sample2 meets a row of the wrong type.
    const Case cases[] = {
        {"$point$a,1,2\n", "no row whose key holds root", "no row whose key holds root"},
        {"$grooted$1,triangles,0,gravity,\n", "the root $grooted$1 lists no triangles",
         "the row $grooted$1 is no root row"},
        {"$root$1,triangles,0,gravity,\n", "the root $root$1 lists no triangles",
         "the root $root$1 lists no triangles"},
        {"$root$1,triangles,1,$triangle$none,gravity,\n", "the triangle at value 3 of $root$1 is no row",
         "triangle 0 of the root is no triangle row"},
        {"$root$1,triangles,1,$triangle$t,gravity,\n$triangle$t,points,3,$triangle$t,$point$a,$point$a\n"
         "$point$a,0,0\n",
         "jsem.String cannot be used as number",
         "zupkg.fund.csd.sample2.Triangle cannot be used as point row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        testsupport::writeAll(dir.file("in.csd"), c.input);
        // Both programs get the same output path, so the check at the end covers them together: a
        // program may open its output only after the whole calculation has succeeded.
        const std::string out = dir.file("out.csd");
        EXPECT_EQ(messageOf([&] { zupkg::fund::csd::sample1::sample1::run(dir.file("in.csd"), out, {}); }),
                  c.message1);
        EXPECT_EQ(messageOf([&] { zupkg::fund::csd::sample2::sample2::run(dir.file("in.csd"), out, {}); }),
                  c.message2);
        // Nothing was written.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(CSDSamples, MainReadsStandardInputAndWritesStandardOutput) {
    TempDir dir;
    testsupport::writeAll(dir.file("in.csd"), kTwoTriangles);
    const std::string out = dir.file("out.csd");
    // The child process gets the document as descriptor 0. Descriptor 1 is replaced inside it,
    // which leaves the test runner's own output untouched.
    const int status = testsupport::inChildWithFd(0, dir.file("in.csd"), [&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 2 marks a failed redirection, so that it is not taken for a successful run.
        if (fd < 0 || ::dup2(fd, 1) < 0) return 2;
        ::close(fd);
        // Without arguments main takes its input and output from the standard streams, so no path
        // is passed.
        zupkg::fund::csd::sample2::sample2::main({});
        return 0;
    });
    ASSERT_EQ(status, 0);
    auto lines = linesOf(testsupport::readAll(out));
    // The same eleven lines as in the run on files show that the streams change nothing in the
    // result.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2].substr(lines[2].find(',') + 1), kCentresByHand);
}
