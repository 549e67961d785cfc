// A 4 x 4 double transform acting on column vectors: a * b applies b first.
// The renderer's own matrices act on row vectors; toOsg() transposes, so a
// product is formed here and converted once at the node.
#pragma once

#include <array>

namespace osg {
class Matrixd;
}

namespace scene {

class Transform3D {
public:
    // The identity.
    Transform3D();
    // Row-major elements m[row][column].
    explicit Transform3D(const std::array<double, 16>& rowMajor);

    static Transform3D translation(double x, double y, double z);
    static Transform3D scale(double s);
    static Transform3D rotationX(double angle);
    static Transform3D rotationY(double angle);
    static Transform3D rotationZ(double angle);

    void setIdentity();
    // Replace the whole transform by a pure rotation, translation or scale.
    void rotX(double angle);
    void rotY(double angle);
    void rotZ(double angle);
    void set(double x, double y, double z);
    void setScale(double s);
    // Sets only the translation column, keeping the rest.
    void setTranslation(double x, double y, double z);
    std::array<double, 3> getTranslation() const;

    // this = this * other.
    void mul(const Transform3D& other);
    Transform3D operator*(const Transform3D& other) const;
    // The inverse of an affine transform; a singular one fails with jsem::InvalidArgument.
    Transform3D inverse() const;

    std::array<double, 3> transformPoint(double x, double y, double z) const;
    std::array<double, 3> transformVector(double x, double y, double z) const;

    double get(int row, int column) const { return m_[row * 4 + column]; }
    void setElement(int row, int column, double v) { m_[row * 4 + column] = v; }
    const std::array<double, 16>& rowMajor() const { return m_; }

    // The renderer's matrix (row-vector convention) of the same transform.
    osg::Matrixd toOsg() const;
    static Transform3D fromOsg(const osg::Matrixd& m);

    bool operator==(const Transform3D& other) const = default;
    bool epsilonEquals(const Transform3D& other, double eps) const;

private:
    std::array<double, 16> m_;
};

} // namespace scene
