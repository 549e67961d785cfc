/*
 * Does the triangle computation on typed rows, where each class moves its own values between the
 * row and its fields. popAll and pushAll of a class mirror each other: both begin with the base
 * class part and then handle the same labels, counts and links in the same order, so a change to
 * one needs the same change in the other. run registers the types, reads, finds the root, clears
 * the document's rows, computes from the fields, and then traces the root to gather what is
 * printed.
 */
#include "zupkg/fund/csd/sample2/sample2.hpp"

#include <cerrno>

#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/csd/ZuCSDException.hpp"
#include "zupkg/fund/csd/ZuCSDMacro.hpp"
#include "zupkg/fund/csd/ZuCSData.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace zupkg::fund::csd::sample2 {

using jsem::box;

namespace {

// A list of links whose every row must be a Row: anything else in it is a
// document this program cannot use (and a triangle among a triangle's
// points could hold itself for ever).
template <class Row> void checkRows(const oline3::ZuSimpleObjLine* list, const char* wanted) {
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->size(); ++i) {
        const jsem::ObjectRef v = list->get(i);
        // An empty link passes this check; run refuses it when it follows the link.
        if (v && dynamic_cast<const Row*>(v.get()) == nullptr) jsem::raiseMismatch(*v, wanted);
    }
}

} // namespace

void Gravity::popAll() {
    ZuSimpleCSDRow::popAll();
    // Skips a label. The layout after the base part is label, count, label, then label, x, y for
    // each triangle, so a count of 2 stands for 3 + 2 * 3 = 9 values.
    pop();
    const int32_t n = popInt();
    if (n < 0) throw jsem::NegativeSize("gravity row " + jsem::textOf(get(0)) + ": " + std::to_string(n));
    pop();
    // Grown as values come: a count the row cannot back fails on its first
    // missing value, never by claiming the memory it names.
    gx.emplace();
    gy.emplace();
    for (int32_t i = 0; i < n; ++i) {
        pop();
        gx->push_back(popDouble());
        gy->push_back(popDouble());
    }
}

void Gravity::pushAll() {
    // Tested before the base part is pushed, so a row without centres fails with nothing written
    // to it.
    if (!gx || !gy) jsem::raiseNull("gravity centres");
    ZuSimpleCSDRow::pushAll();
    push(box("三角形の個数"));
    push(box(static_cast<int32_t>(gx->size())));
    push(box("各三角形の重心"));
    for (size_t i = 0; i < gx->size(); ++i) {
        push(box("第" + std::to_string(i + 1) + "個目"));
        push(box((*gx)[i]));
        // The count comes from gx, so gy needs at least as many values; at throws
        // std::out_of_range if it has fewer.
        push(box(gy->at(i)));
    }
}

void Point::popAll() {
    ZuSimpleCSDRow::popAll();
    x = popDouble();
    y = popDouble();
}

void Point::pushAll() {
    ZuSimpleCSDRow::pushAll();
    push(box(x));
    push(box(y));
}

void Triangle::popAll() {
    ZuSimpleCSDRow::popAll();
    popFor(box("points"));
    auto list = ZuCSDMacro::popCSDRows(*this);
    checkRows<Point>(list.get(), "point row");
    points = std::move(list);
}

void Triangle::pushAll() {
    ZuSimpleCSDRow::pushAll();
    push(box("points"));
    ZuCSDMacro::pushCSDRows(*this, points.get());
}

void Root::popAll() {
    ZuSimpleCSDRow::popAll();
    popFor(box("triangles"));
    auto list = ZuCSDMacro::popCSDRows(*this);
    checkRows<Triangle>(list.get(), "triangle row");
    triangles = std::move(list);
    popFor(box("gravity"));
    jsem::ObjectRef v = pop();
    gravity = std::dynamic_pointer_cast<Gravity>(asRow(v));
    // An empty value is accepted and leaves gravity null; a value of another type is an error.
    if (v && !gravity) jsem::raiseMismatch(*v, "gravity row");
}

void Root::pushAll() {
    ZuSimpleCSDRow::pushAll();
    push(box("triangles"));
    ZuCSDMacro::pushCSDRows(*this, triangles.get());
    push(box("gravity"));
    push(gravity);
}

void sample2::main(const Args& args) {
    run(std::string("-"), std::string("-"), args);
}

void sample2::run(const std::optional<std::string>& in, const std::optional<std::string>& out,
                  const Args& args) {
    jsem::PrintStream::standardError()->println(std::string(program_invocation_short_name) +
                                                " zupkg.fund.csd.sample.sample < data.csd > data-out.csd");
    ZuCSData doc;
    // Registration has to come before read, which can build rows of these types only once the
    // document knows them.
    doc.register_(std::make_shared<Root>());
    doc.register_(std::make_shared<Triangle>());
    doc.register_(std::make_shared<Point>());
    doc.register_(std::make_shared<Gravity>());
    doc.read(in);
    auto found = doc.searchFor("root");
    if (found.empty()) throw ZuCSDException("no row whose key holds root");
    auto root = std::dynamic_pointer_cast<Root>(found.front());
    if (!root) throw ZuCSDException("the row " + jsem::textOf(found.front()->get(0)) + " is no root row");
    // root keeps its triangles and points alive through its links, so the document can drop its
    // rows here and get back just those that trace reaches later.
    doc.clearRows();
    const int32_t n = root->triangles ? root->triangles->size() : 0;
    if (n < 1) throw ZuCSDException("the root " + jsem::textOf(root->get(0)) + " lists no triangles");
    debug::ZuDebug::println("三角形の個数 = " + std::to_string(n));

    std::vector<double> gx, gy;
    for (int32_t i = 0; i < n; ++i) {
        auto triangle = std::dynamic_pointer_cast<Triangle>(asRow(root->triangles->get(i)));
        if (!triangle)
            throw ZuCSDException("triangle " + std::to_string(i) + " of the root is no triangle row");
        const int32_t m = triangle->points ? triangle->points->size() : 0;
        double sx = 0.0, sy = 0.0;
        for (int32_t c = 0; c < m; ++c) {
            auto point = std::dynamic_pointer_cast<Point>(asRow(triangle->points->get(c)));
            if (!point)
                throw ZuCSDException("point " + std::to_string(c) + " of " + jsem::textOf(triangle->get(0)) +
                                     " is no point row");
            sx += point->x;
            sy += point->y;
        }
        gx.push_back(sx / m);
        gy.push_back(sy / m);
    }
    auto gravity = std::make_shared<Gravity>();
    gravity->gx = std::move(gx);
    gravity->gy = std::move(gy);
    // Replaces a gravity row that was read in, and has to precede trace, or the new row would not
    // be among the rows printed.
    root->gravity = gravity;
    doc.trace(root);
    doc.addArgs(std::string("sample"), &args);
    doc.print(out, std::string("%1.5g"));
}

} // namespace zupkg::fund::csd::sample2
