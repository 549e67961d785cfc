/*
 * Holds a transform as sixteen doubles in row-major order, so element (row, column) sits at index
 * row * 4 + column and the translation at indices 3, 7 and 11. The static makers start from an
 * identity and pass it to the setter that fills it. Products and inverses are built in a separate
 * object, which leaves both operands readable to the end. toOsg() and fromOsg() swap the indices,
 * as the renderer's layout is the transpose.
 */
#include "scene/Transform3D.hpp"

#include <cmath>
#include <osg/Matrixd>

#include "jsem/Failure.hpp"

namespace scene {

namespace {
constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Transform3D::Transform3D() : m_(kIdentity) {}
Transform3D::Transform3D(const std::array<double, 16>& rowMajor) : m_(rowMajor) {}

Transform3D Transform3D::translation(double x, double y, double z) {
    Transform3D t;
    t.set(x, y, z);
    return t;
}
Transform3D Transform3D::scale(double s) {
    Transform3D t;
    t.setScale(s);
    return t;
}
Transform3D Transform3D::rotationX(double angle) {
    Transform3D t;
    t.rotX(angle);
    return t;
}
Transform3D Transform3D::rotationY(double angle) {
    Transform3D t;
    t.rotY(angle);
    return t;
}
Transform3D Transform3D::rotationZ(double angle) {
    Transform3D t;
    t.rotZ(angle);
    return t;
}

void Transform3D::setIdentity() {
    m_ = kIdentity;
}

// Angles are in radians. A quarter turn takes (0, 1, 0) to (0, 0, 1), that is, +y towards +z.
void Transform3D::rotX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    m_ = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
}
// The minus sign sits below the diagonal here, unlike in the other two rotations: a quarter turn
// takes +z to +x.
void Transform3D::rotY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    m_ = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
}
void Transform3D::rotZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    m_ = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
void Transform3D::set(double x, double y, double z) {
    // Clears any earlier rotation or scale, which setTranslation() alone would keep.
    m_ = kIdentity;
    setTranslation(x, y, z);
}
void Transform3D::setScale(double s) {
    m_ = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}
void Transform3D::setTranslation(double x, double y, double z) {
    m_[3] = x;
    m_[7] = y;
    m_[11] = z;
}
std::array<double, 3> Transform3D::getTranslation() const {
    return {m_[3], m_[7], m_[11]};
}

// Row i of this times column j of o. For translation(1, 0, 0) * scale(2), the point (1, 1, 1) is
// first doubled and then moved, giving (3, 2, 2).
Transform3D Transform3D::operator*(const Transform3D& o) const {
    Transform3D r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += m_[i * 4 + k] * o.m_[k * 4 + j];
            r.m_[i * 4 + j] = s;
        }
    }
    return r;
}
void Transform3D::mul(const Transform3D& other) {
    *this = *this * other;
}

Transform3D Transform3D::inverse() const {
    // General 4 x 4 inverse by Gauss-Jordan with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m_[i * 4 + j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        }
        // Written as a negated "greater than" so that a NaN pivot is refused too. The limit
        // applies to each pivot, not to the determinant: scale(1e-101) still inverts.
        if (!(std::fabs(a[p][c]) > 1e-300)) throw jsem::InvalidArgument("singular transform");
        if (p != c) {
            for (int j = 0; j < 8; ++j)
                std::swap(a[p][j], a[c][j]);
        }
        // Copied first, because the loop overwrites a[c][c] when j reaches c.
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    Transform3D r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r.m_[i * 4 + j] = a[i][j + 4];
    }
    return r;
}

std::array<double, 3> Transform3D::transformPoint(double x, double y, double z) const {
    const double w = m_[12] * x + m_[13] * y + m_[14] * z + m_[15];
    std::array<double, 3> p{m_[0] * x + m_[1] * y + m_[2] * z + m_[3],
                            m_[4] * x + m_[5] * y + m_[6] * z + m_[7],
                            m_[8] * x + m_[9] * y + m_[10] * z + m_[11]};
    // With a last row of 0 0 0 1, finite input gives w exactly 1 and skips the division.
    if (w != 1.0) {
        for (double& v : p)
            v /= w;
    }
    return p;
}
// Leaves out the translation column and the division by w, so a direction is turned and scaled but
// not moved. Its length is not normalised.
std::array<double, 3> Transform3D::transformVector(double x, double y, double z) const {
    return {m_[0] * x + m_[1] * y + m_[2] * z, m_[4] * x + m_[5] * y + m_[6] * z,
            m_[8] * x + m_[9] * y + m_[10] * z};
}

osg::Matrixd Transform3D::toOsg() const {
    // osg stores m(row, col) for row vectors, so our column-vector matrix is its transpose.
    osg::Matrixd r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r(j, i) = m_[i * 4 + j];
    }
    return r;
}
Transform3D Transform3D::fromOsg(const osg::Matrixd& m) {
    Transform3D t;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            t.m_[i * 4 + j] = m(j, i);
    }
    return t;
}

bool Transform3D::epsilonEquals(const Transform3D& other, double eps) const {
    for (int i = 0; i < 16; ++i) {
        // The bound is absolute, per element and inclusive; a NaN on either side makes the
        // transforms unequal.
        if (!(std::fabs(m_[i] - other.m_[i]) <= eps)) return false;
    }
    return true;
}

} // namespace scene
