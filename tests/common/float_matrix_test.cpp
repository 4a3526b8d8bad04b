/*
 * Checks the 4x4 matrix and its vector helpers against results worked out by hand or by a plain
 * triple loop. Matrices are stored by column and multiply column vectors, so Multiply(a, b) takes
 * rows of a with columns of b, and a translation lives in column 3.
 */
#include "common/float_matrix.h"

#include <gtest/gtest.h>

namespace common {
namespace {

// Element (row r, column c): component r of column c.
float At(const Matrix4& m, int r, int c) {
    // Copied into an array so that the row can be an index; r and c must lie in 0 to 3.
    const Float4& col = m.column[c];
    const float v[4] = {col.x, col.y, col.z, col.w};
    return v[r];
}

// Gives columns that differ from each other, so a swapped index changes the product. Sample(1.5f)
// has (2.5, 2, 1.5, -1.5) in column 1.
Matrix4 Sample(float base) {
    Matrix4 m;
    for (int c = 0; c < 4; ++c) {
        m.column[c] = Float4(base + c, base * 2 - c, 0.5f * c + 1, base - 3 * c);
    }
    return m;
}

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = Matrix4::Identity();
    m.column[3] = Float4(x, y, z, 1);
    return m;
}

TEST(FloatMatrixTest, ProductFollowsTheColumnFormula) {
    const Matrix4 a = Sample(1.5f);
    const Matrix4 b = Sample(-2.0f);
    const Matrix4 p = Matrix4::Multiply(a, b);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += At(a, r, k) * At(b, k, c);
            }
            // Compared with a tolerance, because the product may add its terms in another order
            // and round differently.
            EXPECT_FLOAT_EQ(At(p, r, c), sum) << r << "," << c;
        }
    }
    EXPECT_FALSE(Matrix4::Multiply(a, b) == Matrix4::Multiply(b, a)) << "the order matters";

    EXPECT_EQ(Matrix4::Multiply(Matrix4::Identity(), a), a);
    EXPECT_EQ(Matrix4::Multiply(a, Matrix4::Identity()), a);
    EXPECT_EQ(Matrix4::Multiply(Translation(1, 2, 3), Translation(10, 20, 30)),
              Translation(11, 22, 33));
}

TEST(FloatMatrixTest, TransformMovesPointsNotDirections) {
    const Matrix4 t = Translation(5, -1, 2);
    // The w component scales the translation: x is 1 + 5 * 1 = 6 here and 1 + 5 * 0 = 1 for the
    // direction below.
    EXPECT_EQ(Matrix4::TransformVector(t, Float4(1, 1, 1, 1)), Float4(6, 0, 3, 1));
    EXPECT_EQ(Matrix4::TransformVector(t, Float4(1, 1, 1, 0)), Float4(1, 1, 1, 0));
}

TEST(FloatMatrixTest, VectorHelpers) {
    Float4 v(1, -2, 3, 0.5f);
    EXPECT_EQ(v.Scaled(2), Float4(2, -4, 6, 1));
    EXPECT_EQ(v, Float4(1, -2, 3, 0.5f));
    v.Scale(-1);
    EXPECT_EQ(v, Float4(-1, 2, -3, -0.5f));
    v.Splat(7);
    EXPECT_EQ(v, Float4(7, 7, 7, 7));

    // a and b are equal but separate objects, so comparing addresses reveals which argument the
    // returned reference names.
    const float a = 1.0f, b = 1.0f, c = 2.0f;
    EXPECT_EQ(&MaxFloat(a, b), &a) << "equal values: the first";
    EXPECT_EQ(&MinFloat(a, b), &b) << "equal values: the second";
    EXPECT_EQ(&MaxFloat(a, c), &c);
    EXPECT_EQ(&MinFloat(c, a), &a);
}

}  // namespace
}  // namespace common
