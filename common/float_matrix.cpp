/*
 * Column-based 4x4 matrix products: a transformed vector is the sum of the matrix columns, each
 * scaled by one vector component.
 */
#include "common/float_matrix.h"

namespace common {

namespace {

// acc + v * s, one four-lane multiply-accumulate step.
Float4 MultiplyAdd(const Float4& acc, const Float4& v, float s) {
    return Float4(acc.x + v.x * s, acc.y + v.y * s, acc.z + v.z * s, acc.w + v.w * s);
}

}  // namespace

Float4 Matrix4::TransformVector(const Matrix4& m, const Float4& v) {
    Float4 r = m.column[0].Scaled(v.x);
    r = MultiplyAdd(r, m.column[1], v.y);
    r = MultiplyAdd(r, m.column[2], v.z);
    return MultiplyAdd(r, m.column[3], v.w);
}

// Column j is a applied to b's column j, so the product transforms by b first, then a.
Matrix4 Matrix4::Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int j = 0; j < 4; ++j) {
        r.column[j] = TransformVector(a, b.column[j]);
    }
    return r;
}

}  // namespace common
