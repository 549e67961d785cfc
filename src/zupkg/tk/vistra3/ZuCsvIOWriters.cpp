// The record writers of the scene reader's class: the rows that read back
// as the primitive they describe.
#include "jsem/Regex.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuRowText.hpp"

namespace zupkg::tk::vistra3 {

using rowtext::integers;
using rowtext::kSeparator;
using rowtext::numbers;

// Passes the text on as it stands: whether a name is known, or whether four components are there,
// is not checked here. The row writers that take a colour as a string end their rows with this
// result.
std::string ZuCsvIO::toColorCodeString(const std::string& colour) {
    // Compiled on the first call and kept for later ones. The pattern asks for at least one
    // letter, so an empty text is marked "CV".
    static const std::shared_ptr<const jsem::Regex> name = jsem::Regex::compile("[a-zA-Z].*");
    // The parentheses matter: + binds tighter than ?:, so without them a name would come out as
    // "CN, " alone. As written, "red" gives "CN, red" and "1, 0, 0, 1" gives "CV, 1, 0, 0, 1".
    return (name->matches(colour) ? "CN, " : "CV, ") + colour;
}

// A vector's text is marked "CV" whatever it begins with: a first component
// of NaN or Infinity begins with a letter, and as a colour name it would not
// read back.
std::string ZuCsvIO::toColorVectorString(const std::vector<float>& colour) {
    // The result holds the components without the marker, so each caller writes "CV, " in front of
    // it. Elements after the fourth are ignored.
    return rowtext::components(colour);
}

// The keyword is cell 0, the two corners fill cells 1 to 6 and the colour marker stands in cell 7.
// numbers() puts separators only between its values, so the one before the colour is added here.
std::string ZuCsvIO::toBoundingBoxString(const fund::bbox::ZuBBox3d& box, const std::string& colour) {
    return "b-box, " + numbers({box.xs(), box.ys(), box.zs(), box.xe(), box.ye(), box.ze()}) + kSeparator +
           toColorCodeString(colour);
}
// Same first seven cells as with a colour text, then the marker and the components: 1 + 6 + 1 + 4
// = 12 cells.
std::string ZuCsvIO::toBoundingBoxString(const fund::bbox::ZuBBox3d& box, const std::vector<float>& colour) {
    return "b-box, " + numbers({box.xs(), box.ys(), box.zs(), box.xe(), box.ye(), box.ze()}) + kSeparator +
           "CV, " + toColorVectorString(colour);
}

// The radius follows both end points as the seventh number, which puts the colour marker in cell
// 8.
std::string ZuCsvIO::toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                      double radius, const std::string& colour) {
    return "cylinder, " + numbers({x0, y0, z0, x1, y1, z1, radius}) + kSeparator + toColorCodeString(colour);
}
std::string ZuCsvIO::toCylinderString(double x0, double y0, double z0, double x1, double y1, double z1,
                                      double radius, const std::vector<float>& colour) {
    return "cylinder, " + numbers({x0, y0, z0, x1, y1, z1, radius}) + kSeparator + "CV, " +
           toColorVectorString(colour);
}

// Laid out like a box row, with the marker in cell 7; only the keyword tells the two apart.
std::string ZuCsvIO::toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                  const std::string& colour) {
    return "line, " + numbers({x0, y0, z0, x1, y1, z1}) + kSeparator + toColorCodeString(colour);
}
std::string ZuCsvIO::toLineString(double x0, double y0, double z0, double x1, double y1, double z1,
                                  const std::vector<float>& colour) {
    return "line, " + numbers({x0, y0, z0, x1, y1, z1}) + kSeparator + "CV, " + toColorVectorString(colour);
}

// Four numbers precede the colour, so the marker stands in cell 5.
std::string ZuCsvIO::toSphereString(double x, double y, double z, double radius, const std::string& colour) {
    return "sphere, " + numbers({x, y, z, radius}) + kSeparator + toColorCodeString(colour);
}
std::string ZuCsvIO::toSphereString(double x, double y, double z, double radius,
                                    const std::vector<float>& colour) {
    return "sphere, " + numbers({x, y, z, radius}) + kSeparator + "CV, " + toColorVectorString(colour);
}

// The corners are written in the order given, neither sorted nor checked, and the marker stands in
// cell 10.
std::string ZuCsvIO::toTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                      double x2, double y2, double z2, const std::string& colour) {
    return "triangle, " + numbers({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + kSeparator +
           toColorCodeString(colour);
}
std::string ZuCsvIO::toTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                      double x2, double y2, double z2, const std::vector<float>& colour) {
    return "triangle, " + numbers({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + kSeparator + "CV, " +
           toColorVectorString(colour);
}

// The corners fill cells 1 to 9, the path is cell 10 and the three integer pairs, one per corner,
// fill cells 11 to 16. No colour marker is written.
std::string ZuCsvIO::toTextureTriangleString(double x0, double y0, double z0, double x1, double y1, double z1,
                                             double x2, double y2, double z2, const std::string& path,
                                             int32_t xt0, int32_t yt0, int32_t xt1, int32_t yt1, int32_t xt2,
                                             int32_t yt2) {
    return "t-triangle, " + numbers({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + kSeparator + path + kSeparator +
           integers({xt0, yt0, xt1, yt1, xt2, yt2});
}

} // namespace zupkg::tk::vistra3
