#pragma once
// Per-world state of the camera module: the axis-input function, and the cameras,
// virtual cameras and brains that are active. Components register on activation and leave on
// deactivation (which always comes before destruction), so the lists never hold the dead.

#include <vector>

#include "camera/camera.h"
#include "camera/camera_rig.h"
#include "runtime/world.h"

namespace ironpaw::camera_detail {

class CameraWorld final : public WorldSystem {
public:
    explicit CameraWorld(World& world) : world_(world) {}

    /// The system of `world` if one was made (const lookups never create it).
    static const CameraWorld* Find(const World& world) { return world.FindSystem<CameraWorld>(); }
    static CameraWorld& Of(World& world) { return world.GetSystem<CameraWorld>(); }

    AxisInputFunction axisInput;

    std::vector<Ref<Camera>> cameras;
    std::vector<Ref<VirtualCamera>> virtualCameras;
    std::vector<Ref<CameraBrain>> brains;
    uint64_t activationCounter = 0;

    /// The active virtual camera of highest priority (ties: activated last), or nullptr.
    VirtualCamera* BestVirtualCamera() const;

    void OnLate() override;
    /// First of the late systems (after every `OnLateUpdate`, so cameras show where everything
    /// ended up this frame), and before the UI (order 0) lays out world-anchored elements and
    /// builds its draw list, so that they follow this frame's camera.
    int Order() const override { return -50; }

    template <class T>
    static void Remove(std::vector<Ref<T>>& list, const T* item) {
        std::erase_if(list, [item](const Ref<T>& r) { return !r || r.Get() == item; });
    }

private:
    World& world_;
};

}  // namespace ironpaw::camera_detail
