#pragma once
// Closeness checks for vectors that print both values when they fail.

#include <gtest/gtest.h>

#include "runtime/math.h"

namespace ironpaw::test {

/// Success when `a` and `b` are no farther apart than `tolerance` (world units).
inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance) {
    if ((a - b).Magnitude() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

}  // namespace ironpaw::test
