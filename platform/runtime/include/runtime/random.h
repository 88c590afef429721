#pragma once
/// The one shared random generator. Seeded, a headless run replays exactly.
///
/// An integer range includes its lower and excludes its upper bound; a real range includes both.

#include <cstdint>

#include "runtime/math.h"

namespace ironpaw::Random {

void InitState(uint64_t seed);
/// Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
/// Real in [minInclusive, maxInclusive].
float Range(float minInclusive, float maxInclusive);
/// Real in [0, 1].
float Value();
Vector3 InsideUnitSphere();
Vector2 InsideUnitCircle();
Vector3 OnUnitSphere();

}  // namespace ironpaw::Random
