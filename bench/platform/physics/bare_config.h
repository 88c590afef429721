#pragma once
// The bare loops use the library with the pool sizes the physics module gives it, so that a ratio
// measures the module's own work, not a different configuration of the library.

#include <btBulletDynamicsCommon.h>

inline btDefaultCollisionConstructionInfo BarePoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}
