// Four-component float vector and 4x4 float matrix for widget and shader
// transforms. Plain values without virtual operations.
#pragma once

namespace common {

struct Float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Float4() = default;
    constexpr Float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Sets all four components to s.
    void Splat(float s) { x = y = z = w = s; }
    // A new vector with each component multiplied by s.
    Float4 Scaled(float s) const { return Float4(x * s, y * s, z * s, w * s); }
    // Multiplies each component by s in place.
    void Scale(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }

    friend bool operator==(const Float4&, const Float4&) = default;
};

// Column-major: element (row r, column c) is component r of column[c].
struct Matrix4 {
    Float4 column[4];

    static Matrix4 Identity() {
        return Matrix4{
            {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0), Float4(0, 0, 0, 1)}};
    }

    // a x b: column j of the result is the sum over k of a.column[k] times
    // component k of b.column[j].
    static Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
    // m x v = the sum over k of m.column[k] times component k of v.
    static Float4 TransformVector(const Matrix4& m, const Float4& v);

    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

// b when a < b, otherwise a (so a when they are equal).
inline const float& MaxFloat(const float& a, const float& b) {
    return a < b ? b : a;
}
// a when a < b, otherwise b (so b when they are equal).
inline const float& MinFloat(const float& a, const float& b) {
    return a < b ? a : b;
}

}  // namespace common
