#pragma once
/// Navigation for the engine: bake a navigation mesh from authored geometry, query it, and walk
/// agents over it around each other and around carved obstacles.
///
/// Quick guide:
/// - In a scene: give static geometry a `NavMeshSource`, add one `NavMeshSurface` with the agent's
///   size, give walkers a `NavMeshAgent` and call `SetDestination`. Queries go through
///   `world.GetSystem<NavMeshSystem>()`: `CalculatePath`, `SamplePosition`, `Raycast`.
/// - Without a world: `NavMesh::Bake` / `NavMesh::LoadOrBake` give a mesh to query directly, and
///   `NavMeshCrowd` steers agents over it.

#include "navigation/components.h"
#include "navigation/nav_crowd.h"
#include "navigation/nav_mesh.h"
