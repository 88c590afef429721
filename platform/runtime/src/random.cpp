/*
 * Random numbers and points drawn from one shared 64-bit Mersenne Twister, so every call that
 * draws advances the sequence seen by the others.
 */
#include "runtime/random.h"

#include <cmath>
#include <random>

namespace ironpaw::Random {

namespace {
std::mt19937_64& Engine() {
    // The fixed seed makes runs repeat the same sequence until InitState reseeds it.
    static std::mt19937_64 engine(12345u);
    return engine;
}
}  // namespace

void InitState(uint64_t seed) {
    Engine().seed(seed);
}

int Range(int minInclusive, int maxExclusive) {
    // An empty range returns the minimum and leaves the engine untouched.
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes both ends, hence the minus one: Range(0, 3) yields 0, 1 or 2.
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(Engine());
}

float Range(float minInclusive, float maxInclusive) {
    if (maxInclusive < minInclusive) std::swap(minInclusive, maxInclusive);
    // 24 random bits over [0, 2^24], both ends reachable.
    uint64_t bits = Engine()() % ((1ull << 24) + 1);
    float t = static_cast<float>(bits) / static_cast<float>(1u << 24);
    return minInclusive + (maxInclusive - minInclusive) * t;
}

float Value() {
    return Range(0.0f, 1.0f);
}

Vector3 InsideUnitSphere() {
    // Rejection keeps points uniform; about 52% of cube samples are accepted.
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 InsideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 OnUnitSphere() {
    for (;;) {
        Vector3 p = InsideUnitSphere();
        // Points within 0.01 of the centre are redrawn, because their direction is too imprecise
        // to normalise.
        if (p.SqrMagnitude() > 1e-4f) return p.Normalized();
    }
}

}  // namespace ironpaw::Random
