#pragma once
// The bare loops use the library with the pool sizes the physics module gives it (its one
// definition, Physics::kContactPoolSize), so that a ratio measures the module's own work, not a
// different configuration of the library.

#include <btBulletDynamicsCommon.h>

#include "physics/physics.h"

inline btDefaultCollisionConstructionInfo BarePoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = ironpaw::Physics::kContactPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = ironpaw::Physics::kContactPoolSize;
    return info;
}
