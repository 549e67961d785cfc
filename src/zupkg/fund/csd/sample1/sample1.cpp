/*
 * Computes the centre of gravity of each triangle that a root row links to, and writes the
 * document back with the results. Rows are addressed purely by position: value 0 identifies the
 * row, value 2 of the root and of a triangle is a count, and the links start at value 3. run
 * collects all centres into gx and gy before it changes the root and the document, so a bad link
 * throws while the document is still as it was read.
 */
#include "zupkg/fund/csd/sample1/sample1.hpp"

#include <cerrno>

#include "jsem/PrintStream.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/csd/ZuCSData.hpp"
#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace zupkg::fund::csd::sample1 {

using jsem::box;

namespace {

// A plain row that a value links to; a missing link cannot be followed.
ZuSimpleCSDRow& linkedRow(const ZuSimpleCSDRow& from, int32_t i, const char* what) {
    auto row = std::dynamic_pointer_cast<ZuSimpleCSDRow>(asRow(from.get(i)));
    if (!row)
        throw ZuCSDException(std::string("the ") + what + " at value " + std::to_string(i) + " of " +
                             jsem::textOf(from.get(0)) + " is no row");
    // The local pointer ends here, so the reference is good only while some other owner keeps the
    // row alive.
    return *row;
}

} // namespace

void sample1::main(const Args& args) {
    run(std::string("-"), std::string("-"), args);
}

void sample1::run(const std::optional<std::string>& in, const std::optional<std::string>& out,
                  const Args& args) {
    jsem::PrintStream::standardError()->println(std::string(program_invocation_short_name) +
                                                " zupkg.fund.csd.sample.sample < data.csd > data-out.csd");
    ZuCSData doc;
    doc.read(in);
    auto found = doc.searchFor("root");
    if (found.empty()) throw ZuCSDException("no row whose key holds root");
    auto root = std::dynamic_pointer_cast<ZuSimpleCSDRow>(found.front());
    if (!root) throw ZuCSDException("the root " + jsem::textOf(found.front()->get(0)) + " is no plain row");
    // With n = 2 the triangle links are values 3 and 4, value 5 is a label and the gravity link
    // goes to value 6, which is n + 4.
    const int32_t n = root->getInt(2);
    if (n < 1) throw ZuCSDException("the root " + jsem::textOf(root->get(0)) + " lists no triangles");
    debug::ZuDebug::println("三角形の個数 = " + std::to_string(n));

    std::vector<double> gx(static_cast<size_t>(n)), gy(static_cast<size_t>(n));
    for (int32_t l = 0; l < n; ++l) {
        ZuSimpleCSDRow& triangle = linkedRow(*root, l + 3, "triangle");
        const int32_t m = triangle.getInt(2);
        double sx = 0.0, sy = 0.0;
        for (int32_t c = 0; c < m; ++c) {
            ZuSimpleCSDRow& point = linkedRow(triangle, c + 3, "point");
            // Sums first, divided by m below: x values 0, 3 and 3 give sx = 6 and a centre of 2.
            sx += point.getDouble(1);
            sy += point.getDouble(2);
        }
        gx[static_cast<size_t>(l)] = sx / m;
        gy[static_cast<size_t>(l)] = sy / m;
    }

    auto gravity = std::make_shared<ZuSimpleCSDRow>();
    gravity->add(box("三角形の個数"));
    gravity->add(box(n));
    gravity->add(box("各三角形の重心"));
    for (int32_t i = 0; i < n; ++i) {
        gravity->add(box("第" + std::to_string(i + 1) + "個目"));
        gravity->add(box(gx[static_cast<size_t>(i)]));
        gravity->add(box(gy[static_cast<size_t>(i)]));
    }
    // The gravity link follows the n triangle links and the "gravity" label.
    root->set(n + 4, gravity);
    doc.set(gravity);
    doc.addArgs(std::string("sample"), &args);
    doc.print(out, std::string("%1.5g"));
}

} // namespace zupkg::fund::csd::sample1
