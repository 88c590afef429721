/*
 * Does the engine's float arithmetic for angles, vectors, quaternions, matrices, colours and
 * boxes. Angles are degrees at the interface and become radians only around the trigonometry.
 * Repeat carries the angle wrapping, and the zero vector that Normalized gives for tiny input is
 * what the rotation builders test to fall back to identity or another axis. Matrices are indexed
 * column first, so translation sits in m[3], and they multiply column vectors. The vector library
 * is used for projections and inverses, while the products and TRS are written out by hand.
 */
#include "runtime/math.h"

#include <algorithm>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace ironpaw {

namespace {
// Reads the sixteen floats in storage order. Both sides store column after column, so no transpose
// is needed.
glm::mat4 ToGlm(const Matrix4x4& m) {
    return glm::make_mat4(&m.m[0][0]);
}
Matrix4x4 FromGlm(const glm::mat4& g) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr)
            r.m[c][rr] = g[c][rr];
    return r;
}
}  // namespace

int Mathf::RoundToInt(float v) {
    return static_cast<int>(std::nearbyint(v));
}

// Using floor instead of a truncating remainder wraps negative input upwards: -30 with length 360
// has floor -1 and gives 330. Rounding can make a tiny negative t come out as length itself, so
// callers that need a half-open range must handle that value.
float Mathf::Repeat(float t, float length) {
    if (length <= 0) return 0;
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Folds a sawtooth of twice the length into a triangle: t = 5 with length 3 repeats to 5 in 0..6,
// then 3 - |5 - 3| = 1.
float Mathf::PingPong(float t, float length) {
    if (length <= 0) return 0;
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// The signed shortest turn, above -180 and up to 180. From 10 to 350 the difference 340 becomes
// -20; exactly 180 stays positive.
float Mathf::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

Vector2 Vector2::Normalized() const {
    float m = Magnitude();
    // Below this length the direction is mostly rounding noise, so the result is exactly zero,
    // which callers can test for.
    return m > 1e-5f ? *this / m : Vector2{};
}

Vector3 Vector3::Normalized() const {
    float m = Magnitude();
    return m > 1e-5f ? *this / m : Vector3{};
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float dist = d.Magnitude();
    // Returning the target itself avoids overshoot and lets callers compare for arrival; the zero
    // test also keeps the division below defined when the step is negative.
    if (dist <= maxDistanceDelta || dist == 0.0f) return target;
    return current + d / dist * maxDistanceDelta;
}

// Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) on (2, 0, 0)
// gives 6 / 4 * 2 = 3 along x. A near-zero normal gives zero, so ProjectOnPlane then returns v
// unchanged.
Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    float sq = Dot(onNormal, onNormal);
    if (sq < Mathf::Epsilon) return {};
    return onNormal * (Dot(v, onNormal) / sq);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
    float c = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}

// The size comes from Angle; the sign is negative only when the cross product points against the
// axis, so parallel and opposite vectors count as positive.
float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    float a = Angle(from, to);
    return Dot(axis, Cross(from, to)) < 0 ? -a : a;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    float sq = v.SqrMagnitude();
    if (sq > maxLength * maxLength) return v.Normalized() * maxLength;
    return v;
}

// The axis may have any non-zero length. Half the angle goes into the sine and cosine because a
// quaternion acts on a vector twice, from both sides.
Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    Vector3 n = axis.Normalized();
    if (n.SqrMagnitude() == 0.0f) return Identity();
    float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

namespace {
/// `AngleAxis` about a unit axis of the frame: the same numbers without normalising the axis.
/// The zero parts are still products with the sine, so their signs match the general form.
Quaternion AboutX(float angleDeg) {
    const float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {s, 0.0f * s, 0.0f * s, std::cos(half)};
}
Quaternion AboutY(float angleDeg) {
    const float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {0.0f * s, s, 0.0f * s, std::cos(half)};
}
Quaternion AboutZ(float angleDeg) {
    const float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {0.0f * s, 0.0f * s, s, std::cos(half)};
}
}  // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // Applied about z first, then x, then y: q = qy * qx * qz. Animation clips with Euler tracks
    // call this for every bone every step.
    return AboutY(yDeg) * AboutX(xDeg) * AboutZ(zDeg);
}

Quaternion Quaternion::Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return Identity();
    return {x / m, y / m, z / m, w / m};
}

// q and -q are the same rotation, hence the absolute value. The threshold accepts rotations up to
// roughly 0.16 degrees apart, so equality here is not transitive.
bool Quaternion::operator==(const Quaternion& o) const {
    return std::fabs(Dot(Normalized(), o.Normalized())) > 0.999999f;
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::fmin(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    // Uses the same threshold as operator==, so rotations that compare equal also report an angle
    // of exactly 0.
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    // Flipping b when the dot product is negative blends along the shorter arc.
    float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
    Quaternion r{a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t, a.z + (b.z * sign - a.z) * t,
                 a.w + (b.w * sign - a.w) * t};
    return r.Normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    Quaternion bb = b;
    float c = Dot(a, b);
    if (c < 0) {
        c = -c;
        bb = {-b.x, -b.y, -b.z, -b.w};
    }
    // Near-equal rotations would divide by a sine close to 0. This branch also catches a dot
    // product rounded above 1, which acos could not take.
    if (c > 0.9995f) return Lerp(a, bb, t);
    float theta = std::acos(c);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return Quaternion{a.x * wa + bb.x * wb, a.y * wa + bb.y * wb, a.z * wa + bb.z * wb, a.w * wa + bb.w * wb}
        .Normalized();
}

// Turns by the fraction maxDegreesDelta / angle: 90 degrees apart with a step of 30 gives t = 1/3.
// The minimum stops overshoot, and Slerp clamps a negative fraction to 0.
Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return Slerp(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

// Maps +z onto forward exactly; up only settles the roll around it and need not be perpendicular
// to forward.
Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = forward.Normalized();
    if (f.SqrMagnitude() == 0.0f) return Identity();
    Vector3 r = Vector3::Cross(up, f).Normalized();
    if (r.SqrMagnitude() == 0.0f) {
        // Looking straight along `up`: pick any right vector.
        r = Vector3::Cross(std::fabs(f.y) < 0.99f ? Vector3::Up() : Vector3::Forward(), f).Normalized();
    }
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix with columns r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch takes the square root for a component known to be large, so the divisor s, four
    // times that component, stays away from 0. Looking along -z with up +y gives diagonal (-1, 1,
    // -1) and trace -1; the m11 branch then has s = 4 and yields (0, 1, 0, 0), a half turn about
    // y.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = from.Normalized(), b = to.Normalized();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-6f) return Identity();
    // For opposite vectors the cross product vanishes and cannot supply an axis, so one
    // perpendicular to a is built, from Up when a lies along Right.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::Right(), a);
        if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin and w is 1 + cos, whose ratio is the tangent of the half
    // angle, so normalising gives the rotation without trigonometry. At 90 degrees both parts are
    // 1 and become about 0.707.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Vector3 Quaternion::EulerAngles() const {
    // Inverse of q = qy * qx * qz.
    Quaternion q = Normalized();
    float sinX = 2.0f * (q.w * q.x - q.y * q.z);
    sinX = Mathf::Clamp(sinX, -1.0f, 1.0f);
    float ex, ey, ez;
    // Near a pitch of 90 degrees, y and z turn about the same axis and cannot be told apart. From
    // about 89.2 degrees on, the pitch snaps to 90 and the whole remaining turn goes to y.
    if (std::fabs(sinX) > 0.9999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) *
             Mathf::Rad2Deg;
        ez = 0;
    } else {
        ex = std::asin(sinX) * Mathf::Rad2Deg;
        ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) *
             Mathf::Rad2Deg;
        ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) *
             Mathf::Rad2Deg;
    }
    // Repeat may return 360 itself for a tiny negative angle; mapping that to 0 keeps the results
    // in 0 up to but not including 360. -90 becomes 270.
    auto wrap = [](float a) { return Mathf::Repeat(a, 360.0f) >= 360.0f ? 0.0f : Mathf::Repeat(a, 360.0f); };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

Matrix4x4 Matrix4x4::TRS(const Vector3& t, const Quaternion& r, const Vector3& s) {
    // The columns are q * (s.x, 0, 0), q * (0, s.y, 0) and q * (0, 0, s.z), written out with the
    // terms that multiply a zero left away: the same values as the general rotation of a vector,
    // for a fraction of the work (this runs for every moved bone and body every step).
    const Quaternion q = r.Normalized();
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 m;
    {  // q * (s.x, 0, 0): t = 2 (u x v) = (0, 2 z s.x, -2 y s.x)
        const float ty = (z * s.x) * 2.0f, tz = -(y * s.x) * 2.0f;
        m.m[0][0] = s.x + (y * tz - z * ty);
        m.m[0][1] = ty * w - x * tz;
        m.m[0][2] = tz * w + x * ty;
    }
    {  // q * (0, s.y, 0): t = (-2 z s.y, 0, 2 x s.y)
        const float tx = -(z * s.y) * 2.0f, tz = (x * s.y) * 2.0f;
        m.m[1][0] = tx * w + y * tz;
        m.m[1][1] = s.y + (z * tx - x * tz);
        m.m[1][2] = tz * w - y * tx;
    }
    {  // q * (0, 0, s.z): t = (2 y s.z, -2 x s.z, 0)
        const float tx = (y * s.z) * 2.0f, ty = -(x * s.z) * 2.0f;
        m.m[2][0] = tx * w - z * ty;
        m.m[2][1] = ty * w + z * tx;
        m.m[2][2] = s.z + (x * ty - y * tx);
    }
    // The bottom row 0, 0, 0, 1 keeps the matrix affine: points keep w = 1 and directions w = 0.
    m.m[0][3] = 0;
    m.m[1][3] = 0;
    m.m[2][3] = 0;
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    m.m[3][3] = 1;
    return m;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    // Left-handed view space (+z forward) into OpenGL clip space.
    return FromGlm(glm::perspectiveLH_NO(fovYDeg * Mathf::Deg2Rad, aspect, zNear, zFar));
}

// As in Perspective, +z is forward and depth runs from -1 at zNear to 1 at zFar.
Matrix4x4 Matrix4x4::Orthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
    return FromGlm(glm::orthoLH_NO(left, right, bottom, top, zNear, zFar));
}

// The inverse of the camera's own pose takes world space to camera space, so eye lands on the
// origin.
Matrix4x4 Matrix4x4::View(const Vector3& eye, const Quaternion& rot) {
    return TRS(eye, rot, Vector3::One()).Inverse();
}

// The right operand acts first on a vector, so a parent's matrix goes on the left of a local one.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    // Written out (columns of this weighted by each column of `o`, summed in that order) rather
    // than through the vector library, whose conversions cost more than the product: every
    // moved bone's world matrix is one of these.
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        const float b0 = o.m[c][0], b1 = o.m[c][1], b2 = o.m[c][2], b3 = o.m[c][3];
        for (int row = 0; row < 4; ++row)
            r.m[c][row] = m[0][row] * b0 + m[1][row] * b1 + m[2][row] * b2 + m[3][row] * b3;
    }
    return r;
}
// The matrix must be invertible: a zero scale makes the determinant 0 and the result non-finite.
Matrix4x4 Matrix4x4::Inverse() const {
    return FromGlm(glm::inverse(ToGlm(*this)));
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    Vector4 r = Multiply({p.x, p.y, p.z, 1.0f});
    // Only projections change w, so affine results skip the division; w = 0 has no finite point
    // and is returned undivided.
    if (r.w != 0.0f && r.w != 1.0f) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    // With w = 0 the translation column drops out, leaving rotation and scale.
    Vector4 r = Multiply({v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z};
}

Vector4 Matrix4x4::Multiply(const Vector4& v) const {
    Vector4 r;
    r.x = m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w;
    r.y = m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w;
    r.z = m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w;
    r.w = m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w;
    return r;
}

Color Color::Lerp(const Color& a, const Color& b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Points on the faces count as inside.
bool Bounds::Contains(const Vector3& p) const {
    Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Both corners are worked out before center and extents are overwritten. Along x, a box from -1 to
// 1 given the point 3 spans -1 to 3, so center is 1 and extents, the half size, is 2.
void Bounds::Encapsulate(const Vector3& p) {
    Vector3 lo = Vector3::Min(Min(), p), hi = Vector3::Max(Max(), p);
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

}  // namespace ironpaw
