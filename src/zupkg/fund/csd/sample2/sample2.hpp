// The second keyed-row demonstration: the same triangles read as typed rows
// (Root, Triangle, Point, Gravity), whose fields are filled from their
// values once read; writes back only what the root reaches, with a new
// gravity row of the centres.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::csd::sample2 {

using Args = std::vector<std::optional<std::string>>;

class Gravity final : public ZuSimpleCSDRow {
public:
    Gravity() : ZuSimpleCSDRow("gravity") {}
    std::string keyPrefix() const override { return "gravity"; }
    void popAll() override;
    // gx and gy must be set.
    void pushAll() override;
    std::shared_ptr<ZuCSDRow> newOfSameType() const override { return make<Gravity>(); }

    std::optional<std::vector<double>> gx, gy;
};

class Point final : public ZuSimpleCSDRow {
public:
    Point() : ZuSimpleCSDRow("point") {}
    std::string keyPrefix() const override { return "point"; }
    void popAll() override;
    void pushAll() override;
    std::shared_ptr<ZuCSDRow> newOfSameType() const override { return make<Point>(); }

    double x = 0.0, y = 0.0;
};

class Triangle final : public ZuSimpleCSDRow {
public:
    Triangle() : ZuSimpleCSDRow("triangle") {}
    std::string keyPrefix() const override { return "triangle"; }
    void popAll() override;
    void pushAll() override;
    std::shared_ptr<ZuCSDRow> newOfSameType() const override { return make<Triangle>(); }

    // Of Point rows.
    std::shared_ptr<oline3::ZuSimpleObjLine> points;
};

class Root final : public ZuSimpleCSDRow {
public:
    Root() : ZuSimpleCSDRow("root") {}
    std::string keyPrefix() const override { return "root"; }
    void popAll() override;
    void pushAll() override;
    std::shared_ptr<ZuCSDRow> newOfSameType() const override { return make<Root>(); }

    // Of Triangle rows.
    std::shared_ptr<oline3::ZuSimpleObjLine> triangles;
    std::shared_ptr<Gravity> gravity;
};

class sample2 {
public:
    sample2() = default;
    // Reads standard input and writes standard output.
    static void main(const Args& args);
    // The same from and to the given paths ("-" for the standard streams).
    static void run(const std::optional<std::string>& in, const std::optional<std::string>& out,
                    const Args& args);
};

} // namespace zupkg::fund::csd::sample2
