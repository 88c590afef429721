#include <cstdint>

#include "catalogue.h"

namespace modelgen {

namespace {

const Paint kCarPaint{"CarPaint", {0.85f, 0.12f, 0.1f, 1}};
const Paint kGlass{"Glass", {0.35f, 0.55f, 0.75f, 1}};
const Paint kTyre{"Tyre", {0.1f, 0.1f, 0.11f, 1}};
const Paint kHub{"Hub", {0.75f, 0.76f, 0.78f, 1}};
const Paint kLamp{"Lamp", {1.0f, 0.95f, 0.6f, 1}};
const Paint kTail{"TailLamp", {0.9f, 0.05f, 0.05f, 1}};
const Paint kTrim{"Trim", {0.2f, 0.2f, 0.22f, 1}};
const Paint kArmour{"Armour", {0.36f, 0.42f, 0.3f, 1}};
const Paint kDark{"Dark", {0.15f, 0.16f, 0.17f, 1}};
const Paint kWarning{"Warning", {0.95f, 0.2f, 0.1f, 1}};
const Paint kEye{"Eye", {1.0f, 0.25f, 0.15f, 1}};
const Paint kWhite{"White", {0.92f, 0.92f, 0.9f, 1}};
const Paint kGold{"Gold", {1.0f, 0.78f, 0.2f, 1}};
const Paint kTool{"ToolSteel", {0.65f, 0.68f, 0.72f, 1}};
const Paint kGrip{"Grip", {0.2f, 0.45f, 0.85f, 1}};
const Paint kEnergy{"Energy", {0.3f, 1.0f, 0.6f, 1}};
const Paint kWood{"Wood", {0.62f, 0.42f, 0.22f, 1}};
const Paint kDoor{"DoorPanel", {0.3f, 0.45f, 0.6f, 1}};
const Paint kFrame{"DoorFrame", {0.45f, 0.45f, 0.48f, 1}};
const Paint kGrass{"Grass", {0.38f, 0.66f, 0.3f, 1}};
const Paint kEdge{"GrassEdge", {0.3f, 0.54f, 0.24f, 1}};
const Paint kStone{"Stone", {0.62f, 0.6f, 0.56f, 1}};
const Paint kStoneDark{"StoneDark", {0.5f, 0.48f, 0.45f, 1}};
const Paint kConcrete{"Concrete", {0.7f, 0.68f, 0.64f, 1}};

MeshBuilder CarBody() {
    MeshBuilder m;
    m.Box(kCarPaint, {0, 0.45f, 0}, {1.7f, 0.5f, 3.8f});
    m.Box(kCarPaint, {0, 0.9f, -0.25f}, {1.5f, 0.42f, 1.9f});
    m.Box(kGlass, {0, 0.92f, 0.71f}, {1.36f, 0.32f, 0.04f});
    m.Box(kGlass, {0, 0.92f, -1.21f}, {1.36f, 0.3f, 0.04f});
    m.Box(kGlass, {-0.751f, 0.92f, -0.25f}, {0.02f, 0.3f, 1.6f});
    m.Box(kGlass, {0.751f, 0.92f, -0.25f}, {0.02f, 0.3f, 1.6f});
    m.Box(kTrim, {0, 0.28f, 1.93f}, {1.74f, 0.16f, 0.1f});
    m.Box(kTrim, {0, 0.28f, -1.93f}, {1.74f, 0.16f, 0.1f});
    m.Box(kLamp, {-0.6f, 0.5f, 1.905f}, {0.3f, 0.12f, 0.02f});
    m.Box(kLamp, {0.6f, 0.5f, 1.905f}, {0.3f, 0.12f, 0.02f});
    m.Box(kTail, {-0.6f, 0.5f, -1.905f}, {0.3f, 0.1f, 0.02f});
    m.Box(kTail, {0.6f, 0.5f, -1.905f}, {0.3f, 0.1f, 0.02f});
    return m;
}

MeshBuilder CarWheel() {
    MeshBuilder m;
    m.Cylinder(kTyre, {0, 0, 0}, 0.36f, 0.26f, 12, {0, 0, 90});
    m.Cylinder(kHub, {0, 0, 0}, 0.2f, 0.28f, 8, {0, 0, 90});
    return m;
}

// A plank texture for the crate: boards across the face with dark seams and a little grain.
TextureImage CrateTexture() {
    TextureImage t;
    t.width = t.height = 64;
    t.rgba.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool seam = y % 16 == 0 || x < 3 || x > 60 || y < 3 || y > 60;
            const int grain = ((x * 7 + (y / 16) * 13) % 11) * 3;
            uint8_t* p = &t.rgba[static_cast<size_t>(y * 64 + x) * 4];
            p[0] = static_cast<uint8_t>(seam ? 90 : 200 + grain / 2);
            p[1] = static_cast<uint8_t>(seam ? 60 : 150 + grain / 3);
            p[2] = static_cast<uint8_t>(seam ? 35 : 95);
            p[3] = 255;
        }
    return t;
}

}  // namespace

void AddProps(std::vector<Output>& out) {
    // The car: body and wheel apart (the game turns the wheels), and the assembled car.
    {
        out.push_back(SingleMesh("vehicles/car_body.glb", CarBody()));
        out.push_back(SingleMesh("vehicles/car_wheel.glb", CarWheel()));
        Output car;
        car.path = "vehicles/car.glb";
        const int root = car.model.AddNode("Car", {});
        const int wheel = car.model.AddMesh(CarWheel());
        car.model.AddNode("Body", {}, root, car.model.AddMesh(CarBody()));
        car.model.AddNode("Wheel_FL", {-0.78f, 0.36f, 1.2f}, root, wheel);
        car.model.AddNode("Wheel_FR", {0.78f, 0.36f, 1.2f}, root, wheel);
        car.model.AddNode("Wheel_RL", {-0.78f, 0.36f, -1.25f}, root, wheel);
        car.model.AddNode("Wheel_RR", {0.78f, 0.36f, -1.25f}, root, wheel);
        out.push_back(std::move(car));
    }
    // The turret: the head turns about y on the base, the barrel pitches about x on the head, and
    // projectiles leave from the muzzle.
    {
        Output t;
        t.path = "enemies/turret.glb";
        MeshBuilder base, head, barrel;
        base.Frustum(kArmour, {0, 0.2f, 0}, 0.6f, 0.45f, 0.4f, 10);
        base.Box(kWarning, {0, 0.42f, 0}, {0.5f, 0.04f, 0.5f});
        head.Box(kArmour, {0, 0.2f, 0}, {0.7f, 0.4f, 0.7f});
        head.Box(kEye, {0, 0.25f, 0.351f}, {0.3f, 0.08f, 0.02f});
        barrel.Cylinder(kDark, {0, 0, 0.45f}, 0.08f, 0.9f, 8, {90, 0, 0});
        barrel.Cylinder(kDark, {0, 0, 0.88f}, 0.11f, 0.12f, 8, {90, 0, 0});
        const int root = t.model.AddNode("Turret", {});
        t.model.AddNode("Base", {}, root, t.model.AddMesh(std::move(base)));
        const int h = t.model.AddNode("Head", {0, 0.44f, 0}, root, t.model.AddMesh(std::move(head)));
        const int b = t.model.AddNode("Barrel", {0, 0.22f, 0.3f}, h, t.model.AddMesh(std::move(barrel)));
        t.model.AddNode("Muzzle", {0, 0, 0.95f}, b);
        out.push_back(std::move(t));
    }
    // The walking robot enemy: a body on two legs that swing about their hips.
    {
        Output w;
        w.path = "enemies/walking_robot.glb";
        MeshBuilder body, leg;
        body.Sphere(kArmour, {0, 0, 0}, {0.45f, 0.35f, 0.45f}, 10, 6);
        body.Box(kEye, {0, 0.05f, 0.42f}, {0.3f, 0.1f, 0.06f});
        body.Box(kDark, {0, 0.36f, 0}, {0.3f, 0.08f, 0.3f});
        leg.Box(kDark, {0, -0.3f, 0}, {0.12f, 0.6f, 0.12f});
        leg.Box(kArmour, {0, -0.62f, 0.06f}, {0.22f, 0.08f, 0.34f});
        const int root = w.model.AddNode("WalkingRobot", {});
        const int torso = w.model.AddNode("Body", {0, 0.95f, 0}, root, w.model.AddMesh(std::move(body)));
        const int legMesh = w.model.AddMesh(std::move(leg));
        w.model.AddNode("Leg_L", {-0.25f, -0.25f, 0}, torso, legMesh);
        w.model.AddNode("Leg_R", {0.25f, -0.25f, 0}, torso, legMesh);
        out.push_back(std::move(w));
    }
    {
        MeshBuilder m;  // along +z, nose forwards
        m.Cylinder(kWhite, {0, 0, 0}, 0.08f, 0.7f, 8, {90, 0, 0});
        m.Frustum(kWarning, {0, 0, 0.45f}, 0.08f, 0, 0.2f, 8, {90, 0, 0});
        m.Cylinder(kDark, {0, 0, -0.38f}, 0.06f, 0.06f, 8, {90, 0, 0});
        for (int i = 0; i < 4; ++i)
            m.Box(kWarning, {0, 0, -0.28f}, {0.02f, 0.3f, 0.14f}, {0, 0, 45.0f + 90.0f * i});
        out.push_back(SingleMesh("projectiles/missile.glb", std::move(m)));
    }
    {
        MeshBuilder m;  // upright, ring on top
        m.Box(kGold, {0, 0.22f, 0}, {0.16f, 0.04f, 0.04f});
        m.Box(kGold, {0, 0.38f, 0}, {0.16f, 0.04f, 0.04f});
        m.Box(kGold, {-0.06f, 0.3f, 0}, {0.04f, 0.2f, 0.04f});
        m.Box(kGold, {0.06f, 0.3f, 0}, {0.04f, 0.2f, 0.04f});
        m.Box(kGold, {0, 0.02f, 0}, {0.035f, 0.4f, 0.035f});
        m.Box(kGold, {0.04f, -0.12f, 0}, {0.05f, 0.035f, 0.03f});
        m.Box(kGold, {0.035f, -0.05f, 0}, {0.04f, 0.035f, 0.03f});
        out.push_back(SingleMesh("pickups/key.glb", std::move(m)));
    }
    {
        MeshBuilder m;  // a wrench lying along z
        m.Box(kTool, {0, 0, 0}, {0.06f, 0.03f, 0.4f});
        m.Box(kGrip, {0, 0, -0.08f}, {0.075f, 0.045f, 0.2f});
        m.Box(kTool, {0, 0, 0.23f}, {0.16f, 0.03f, 0.06f});
        m.Box(kTool, {-0.055f, 0, 0.29f}, {0.05f, 0.03f, 0.08f});
        m.Box(kTool, {0.055f, 0, 0.29f}, {0.05f, 0.03f, 0.08f});
        out.push_back(SingleMesh("pickups/tool.glb", std::move(m)));
    }
    {
        MeshBuilder m;  // a blaster, barrel along +z, grip below the origin
        m.Box(kTool, {0, 0, 0}, {0.1f, 0.12f, 0.36f});
        m.Cylinder(kDark, {0, 0.01f, 0.26f}, 0.035f, 0.2f, 8, {90, 0, 0});
        m.Box(kGrip, {0, -0.12f, -0.08f}, {0.07f, 0.16f, 0.08f}, {-15, 0, 0});
        m.Box(kEnergy, {0, 0.07f, -0.02f}, {0.05f, 0.03f, 0.2f});
        out.push_back(SingleMesh("pickups/weapon.glb", std::move(m)));
    }
    // The door: a fixed frame and a panel that swings about its hinge at the frame's left post.
    {
        Output d;
        d.path = "props/door.glb";
        MeshBuilder frame, panel;
        frame.Box(kFrame, {-0.6f, 1.1f, 0}, {0.2f, 2.2f, 0.3f});
        frame.Box(kFrame, {0.6f, 1.1f, 0}, {0.2f, 2.2f, 0.3f});
        frame.Box(kFrame, {0, 2.3f, 0}, {1.4f, 0.2f, 0.3f});
        panel.Box(kDoor, {0.5f, 1.05f, 0}, {1.0f, 2.1f, 0.08f});
        panel.Box(kGold, {0.85f, 1.0f, 0.06f}, {0.06f, 0.16f, 0.05f});
        const int root = d.model.AddNode("Door", {});
        d.model.AddNode("Frame", {}, root, d.model.AddMesh(std::move(frame)));
        d.model.AddNode("Panel", {-0.5f, 0, 0}, root, d.model.AddMesh(std::move(panel)));
        out.push_back(std::move(d));
    }
    {
        MeshBuilder m;  // 1 m, standing on y = 0, planks from an embedded texture
        Paint planks = kWood;
        planks.name = "Planks";
        planks.rgba[0] = planks.rgba[1] = planks.rgba[2] = 1;
        planks.texture = 0;
        m.Box(planks, {0, 0.5f, 0}, {1, 1, 1});
        for (float x : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f})
                m.Box(kWood, {x * 0.96f, 0.5f, z * 0.96f}, {0.08f, 1.02f, 0.08f});
        out.push_back(SingleMesh("props/crate.glb", std::move(m), {CrateTexture()}));
    }
    // Level pieces; each has its top surface (or, for the wall, its foot) at y = 0 where stated.
    {
        MeshBuilder m;  // 4 x 4 m, top at y = 0
        m.Box(kGrass, {0, -0.1f, 0}, {4, 0.2f, 4});
        m.Box(kEdge, {0, -0.005f, 0}, {3.6f, 0.02f, 3.6f});
        out.push_back(SingleMesh("level/ground_tile.glb", std::move(m)));
    }
    {
        MeshBuilder m;  // 2 m wide, 3 m long, rising 1 m towards +z
        m.Wedge(kConcrete, {0, 0.5f, 0}, {2, 1, 3});
        out.push_back(SingleMesh("level/ramp.glb", std::move(m)));
    }
    {
        MeshBuilder m;  // 4 m long along x, 2.5 m high, 0.3 m thick, foot at y = 0
        m.Box(kStone, {0, 1.25f, 0}, {4, 2.5f, 0.3f});
        m.Box(kStoneDark, {0, 2.45f, 0}, {4.1f, 0.1f, 0.36f});
        m.Box(kStoneDark, {0, 0.05f, 0}, {4.1f, 0.1f, 0.36f});
        out.push_back(SingleMesh("level/wall.glb", std::move(m)));
    }
    {
        MeshBuilder m;  // 2 m wide, 0.5 m deep, 0.25 m high, foot at y = 0
        m.Box(kConcrete, {0, 0.125f, 0}, {2, 0.25f, 0.5f});
        m.Box(kStoneDark, {0, 0.245f, 0.22f}, {2, 0.01f, 0.06f});
        out.push_back(SingleMesh("level/step.glb", std::move(m)));
    }
}

}  // namespace modelgen
