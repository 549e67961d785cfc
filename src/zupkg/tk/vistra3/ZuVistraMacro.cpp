/*
 * Turns shapes into comma-separated scene rows: a keyword, the coordinates and sizes as numbers,
 * then a colour. A colour given as text is appended unchanged, while a colour vector goes through
 * one helper that adds a marker cell and the components. The bounding box overloads resolve names
 * to vectors and end in the overload with four vectors, which writes the box as line rows. Nothing
 * is kept between calls, so calls may come in any order.
 */
#include "zupkg/tk/vistra3/ZuVistraMacro.hpp"

#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuRowText.hpp"

namespace zupkg::tk::vistra3 {

using rowtext::components;
using rowtext::kSeparator;
using rowtext::numbers;

namespace {

// The result begins with the separator, so callers append it straight after the numbers: marker
// "cvec" gives the separator, "cvec", the separator and the components. A vector that is too short
// fails inside components, so no partial row is returned.
std::string vectorMarked(const char* marker, const std::vector<float>& colour) {
    return std::string(kSeparator) + marker + kSeparator + components(colour);
}

} // namespace

// The caller's text must bring its own marker cell, because none is added here. With "cn, red" the
// row ends in "cn, red"; with plain "red" it would end in a bare name.
std::string ZuVistraMacro::toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                            double radius, const std::string& colour) {
    return "cylinder, " + numbers({x0, y0, z0, x1, y1, z1, radius}) + kSeparator + colour;
}
std::string ZuVistraMacro::toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                            double radius, const std::vector<float>& colour) {
    return "cylinder, " + numbers({x0, y0, z0, x1, y1, z1, radius}) + vectorMarked("cvec", colour);
}

std::string ZuVistraMacro::toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        const std::string& colour) {
    return "line, " + numbers({x0, y0, z0, x1, y1, z1}) + kSeparator + colour;
}
std::string ZuVistraMacro::toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        const std::vector<float>& colour) {
    return "line, " + numbers({x0, y0, z0, x1, y1, z1}) + vectorMarked("cvec", colour);
}

// Unlike the text forms of the other shapes, this one writes the marker itself and wants the bare
// name. Passing "cn, red" here would give "cn, cn, red".
std::string ZuVistraMacro::toSphereString(double x, double y, double z, double radius,
                                          const std::string& name) {
    return "sphere, " + numbers({x, y, z, radius}) + ", cn, " + name;
}
std::string ZuVistraMacro::toSphereString(double x, double y, double z, double radius,
                                          const std::vector<float>& colour) {
    // Spheres mark their components "cv", where cylinders, lines and triangles use "cvec".
    return "sphere, " + numbers({x, y, z, radius}) + vectorMarked("cv", colour);
}

std::string ZuVistraMacro::toTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                            double x2, double y2, double z2, const std::string& colour) {
    return "triangle, " + numbers({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + kSeparator + colour;
}
std::string ZuVistraMacro::toTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                            double x2, double y2, double z2,
                                            const std::vector<float>& colour) {
    return "triangle, " + numbers({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + vectorMarked("cvec", colour);
}

std::string ZuVistraMacro::toTextureTriangleString(double x0, double y0, double z0, double x1, double y1,
                                                   double z1, double x2, double y2, double z2,
                                                   const std::string& path, int32_t xt0, int32_t yt0,
                                                   int32_t xt1, int32_t yt1, int32_t xt2, int32_t yt2) {
    // The row is left to ZuCsvIO. The path stands between the nine corner coordinates and the six
    // texture integers, and those go in corner order as x, y pairs.
    return ZuCsvIO::toTextureTriangleString(x0, y0, z0, x1, y1, z1, x2, y2, z2, path, xt0, yt0, xt1, yt1, xt2,
                                            yt2);
}

std::string ZuVistraMacro::toBBoxString(const fund::bbox::ZuBBox3d& box, const std::string& name) {
    // One lookup serves the four colour roles, so an unknown name fails before any row is built.
    const std::vector<float> c = ZuColorNameVector::get(name);
    return toBBoxString(box, c, c, c, c);
}

std::string ZuVistraMacro::toBBoxString(const fund::bbox::ZuBBox3d& box, const std::string& name1,
                                        const std::string& name2, const std::string& name3,
                                        const std::string& name4) {
    // Separate statements fix the lookup order, so with several unknown names the first one is
    // reported. As arguments of a single call they could be evaluated in any order.
    const std::vector<float> c1 = ZuColorNameVector::get(name1);
    const std::vector<float> c2 = ZuColorNameVector::get(name2);
    const std::vector<float> c3 = ZuColorNameVector::get(name3);
    const std::vector<float> c4 = ZuColorNameVector::get(name4);
    return toBBoxString(box, c1, c2, c3, c4);
}

std::string ZuVistraMacro::toBBoxString(const fund::bbox::ZuBBox3d& box, const std::vector<float>& c) {
    return toBBoxString(box, c, c, c, c);
}

std::string ZuVistraMacro::toBBoxString(const fund::bbox::ZuBBox3d& box, const std::vector<float>& c1,
                                        const std::vector<float>& c2, const std::vector<float>& c3,
                                        const std::vector<float>& c4) {
    // Every colour is checked before any row is made.
    const std::string t1 = components(c1), t2 = components(c2), t3 = components(c3), t4 = components(c4);
    const double x0 = box.xs(), y0 = box.ys(), z0 = box.zs();
    const double x1 = box.xe(), y1 = box.ye(), z1 = box.ze();
    // The colour is a reference to one of t1 to t4, which are declared earlier in the function and
    // so outlive the table; no text is copied per edge.
    struct Edge {
        double ax, ay, az, bx, by, bz;
        const std::string& colour;
    };
    // Each edge changes one coordinate from its start value to its end value, and start corners
    // are listed with z varying fastest. The first three rows leave (x0, y0, z0) along z, y and x,
    // so they take t4, t3 and t2 in that order: c2 colours the third row, not the first.
    // Reordering the entries reorders the output.
    const Edge edges[12] = {
        {x0, y0, z0, x0, y0, z1, t4}, {x0, y0, z0, x0, y1, z0, t3}, {x0, y0, z0, x1, y0, z0, t2},
        {x0, y0, z1, x0, y1, z1, t1}, {x0, y0, z1, x1, y0, z1, t1}, {x0, y1, z0, x0, y1, z1, t1},
        {x0, y1, z0, x1, y1, z0, t1}, {x0, y1, z1, x1, y1, z1, t1}, {x1, y0, z0, x1, y0, z1, t1},
        {x1, y0, z0, x1, y1, z0, t1}, {x1, y0, z1, x1, y1, z1, t1}, {x1, y1, z0, x1, y1, z1, t1},
    };
    std::string rows;
    for (const Edge& e : edges) {
        // A row is never empty, so this test is false just for the first edge, and twelve rows get
        // eleven separators.
        if (!rows.empty()) rows += fund::io::ZuIOMacro::LSEP;
        // The components are already text here, so the marker is written inline; vectorMarked
        // would need the vector and format it again.
        rows += "line, " + numbers({e.ax, e.ay, e.az, e.bx, e.by, e.bz}) + ", cvec, " + e.colour;
    }
    return rows;
}

} // namespace zupkg::tk::vistra3
