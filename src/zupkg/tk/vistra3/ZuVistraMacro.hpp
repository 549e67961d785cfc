// Scene rows as text, for programs that write scene files: colours marked
// "cn" (a name), "cv" or "cvec" (four components), and a bounding box as the
// twelve line rows of its edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zupkg::fund::bbox {
class ZuBBox3d;
}

namespace zupkg::tk::vistra3 {

class ZuVistraMacro {
public:
    ZuVistraMacro() = default;

    // The text forms put the colour text after ", " as it is: the row reads
    // back when the text itself begins with a marker cell ("cn, red"). A
    // colour vector of fewer than four elements is a jsem::IndexError.
    static std::string toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        double radius, const std::string& colour);
    static std::string toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        double radius, const std::vector<float>& colour);
    static std::string toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                    const std::string& colour);
    static std::string toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                    const std::vector<float>& colour);
    // The name is marked "cn".
    static std::string toSphereString(double x, double y, double z, double radius, const std::string& name);
    static std::string toSphereString(double x, double y, double z, double radius,
                                      const std::vector<float>& colour);
    static std::string toTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        double x2, double y2, double z2, const std::string& colour);
    static std::string toTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        double x2, double y2, double z2, const std::vector<float>& colour);
    static std::string toTextureTriangleString(double x0, double y0, double z0, double x1, double y1,
                                               double z1, double x2, double y2, double z2,
                                               const std::string& path, int32_t xt0, int32_t yt0, int32_t xt1,
                                               int32_t yt1, int32_t xt2, int32_t yt2);

    // The twelve edges as line rows joined by the line separator, none after
    // the last. The edges that leave the first corner along x, y and z take
    // c2, c3 and c4, the other nine c1. Names are looked up in the given
    // order; an unknown one is the ZuVSException of ZuColorNameVector.
    static std::string toBBoxString(const fund::bbox::ZuBBox3d& box, const std::string& name);
    static std::string toBBoxString(const fund::bbox::ZuBBox3d& box, const std::string& name1,
                                    const std::string& name2, const std::string& name3,
                                    const std::string& name4);
    static std::string toBBoxString(const fund::bbox::ZuBBox3d& box, const std::vector<float>& c);
    static std::string toBBoxString(const fund::bbox::ZuBBox3d& box, const std::vector<float>& c1,
                                    const std::vector<float>& c2, const std::vector<float>& c3,
                                    const std::vector<float>& c4);
};

} // namespace zupkg::tk::vistra3
