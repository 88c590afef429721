#pragma once
// A small world with a physics system, builders for the usual bodies, and a recording listener
// that writes every contact and trigger hook it receives into a shared journal.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "physics/physics.h"
#include "runtime/runtime.h"

namespace physics_test {

using namespace ironpaw;

constexpr float kStep = 0.02f;

/// Receives hooks as "tag:event:other" lines.
class Recorder : public Component {
public:
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    /// Runs after each hook is recorded (to act from inside a callback).
    std::function<void(const std::string& event, Collider& other)> then;
    Collision lastCollision;

    void OnTriggerEnter(Collider& o) override { Note("trigger-enter", o); }
    void OnTriggerStay(Collider& o) override { Note("trigger-stay", o); }
    void OnTriggerExit(Collider& o) override { Note("trigger-exit", o); }
    void OnContactEnter(const Collision& c) override { Contact("contact-enter", c); }
    void OnContactStay(const Collision& c) override { Contact("contact-stay", c); }
    void OnContactExit(const Collision& c) override { Contact("contact-exit", c); }

private:
    void Contact(const char* event, const Collision& c) {
        lastCollision = c;
        Note(event, *c.collider);
    }
    void Note(const std::string& event, Collider& other) {
        if (journal) journal->push_back(tag + ":" + event + ":" + other.Object().Name());
        if (then) then(event, other);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i)
            world.Tick(kStep);
    }

    /// A static slab whose top face is at `top`.
    SceneObject& Ground(float top = 0, const std::string& name = "Ground") {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition({0, top - 0.5f, 0});
        o.AddComponent<BoxCollider>().size = {40, 1, 40};
        return o;
    }

    SceneObject& StaticBox(const std::string& name, const Vector3& at, const Vector3& size = {1, 1, 1}) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        o.AddComponent<BoxCollider>().size = size;
        return o;
    }

    SceneObject& StaticSphere(const std::string& name, const Vector3& at, float radius = 0.5f) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        o.AddComponent<SphereCollider>().radius = radius;
        return o;
    }

    /// A dynamic (or kinematic) box with a rigid body.
    Rigidbody& BodyBox(const std::string& name, const Vector3& at, const Vector3& size = {1, 1, 1}) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        o.AddComponent<BoxCollider>().size = size;
        return o.AddComponent<Rigidbody>();
    }

    Rigidbody& BodySphere(const std::string& name, const Vector3& at, float radius = 0.5f) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        o.AddComponent<SphereCollider>().radius = radius;
        return o.AddComponent<Rigidbody>();
    }

    Recorder& Record(SceneObject& o, const std::string& tag) {
        auto& r = o.AddComponent<Recorder>();
        r.journal = &journal;
        r.tag = tag;
        return r;
    }

    /// Journal lines of one tag, without repeats of consecutive identical lines.
    std::vector<std::string> Compressed(const std::string& tag) const {
        std::vector<std::string> out;
        for (const auto& line : journal) {
            if (line.rfind(tag + ":", 0) != 0) continue;
            if (out.empty() || out.back() != line) out.push_back(line);
        }
        return out;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : journal)
            n += l == line ? 1 : 0;
        return n;
    }

    std::vector<std::string> journal;  // outlives the world, whose teardown may still report
    World world;
    Physics& physics = world.GetSystem<Physics>();
};

}  // namespace physics_test
