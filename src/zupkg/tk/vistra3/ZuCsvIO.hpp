// The scene file reader: each row of a CSV scene file declares the window,
// a light, the background, the motion steps, one primitive or the action
// command line, told apart by the keyword in its first cell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zupkg::fund::csv2 {
class ZuCsv;
}
namespace zupkg::fund::bbox {
class ZuBBox3d;
}

namespace zupkg::tk::vistra3 {

class ZuVistraFrame;

class ZuCsvIO {
public:
    ZuCsvIO() = default;

    // Reads the scene file into a new window, shown but not yet displayed;
    // none when the table has no rows or no row made a window. Windows made
    // before a failure stay open.
    static ZuVistraFrame* readVistraFrame(const std::string& path);

    // How the reader makes its windows: (title, width, height, synchronised).
    // Replaceable so that a caller can watch what a scene builds; an empty
    // maker restores the plain window. Returns the previous maker.
    using FrameMaker = std::function<ZuVistraFrame*(const std::optional<std::string>& title, int32_t width,
                                                    int32_t height, bool synchronised)>;
    static FrameMaker setFrameMaker(FrameMaker maker);

    // Scene rows as text, cells joined by ", ", no line separator at the
    // end. A colour text that begins with a letter is a colour name (marker
    // "CN"), any other the text of four components (marker "CV"); a colour
    // vector is written as its four components. A vector of fewer than four
    // elements is a jsem::IndexError.
    static std::string toBoundingBoxString(const fund::bbox::ZuBBox3d& box, const std::string& colour);
    static std::string toBoundingBoxString(const fund::bbox::ZuBBox3d& box, const std::vector<float>& colour);
    static std::string toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        double radius, const std::string& colour);
    static std::string toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                        double radius, const std::vector<float>& colour);
    static std::string toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                    const std::string& colour);
    static std::string toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                    const std::vector<float>& colour);
    static std::string toSphereString(double x, double y, double z, double radius, const std::string& colour);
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

private:
    static std::string toColorCodeString(const std::string& colour);
    static std::string toColorVectorString(const std::vector<float>& colour);

    static std::vector<float> getColorVector(int32_t x, int32_t y, const fund::csv2::ZuCsv& table);
    // cursor[0] is the marker's column and moves past the colour's cells.
    static std::vector<float> getColorVector(int32_t cursor[1], int32_t y, const fund::csv2::ZuCsv& table);
    static void addLight(const fund::csv2::ZuCsv& table, int32_t x, int32_t y, ZuVistraFrame* window);
    static ZuVistraFrame* createDefaultVistraFrame(ZuVistraFrame* window);

    // The scene reader's row kinds, one function each.
    friend class SceneRows;
};

} // namespace zupkg::tk::vistra3
