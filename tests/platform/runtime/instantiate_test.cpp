// Instantiation copies registered fields; references inside the copied tree follow the copies.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

using namespace ironpaw;

namespace {

// Holds a reference in each place where a copy must find it: a plain object reference, a component
// reference, a vector element and, through onPing, the target of an event call.
class Linker : public Component {
public:
    int value = 0;
    Ref<SceneObject> inside;
    Ref<SceneObject> outside;
    Ref<Linker> peer;
    std::vector<Ref<SceneObject>> many;
    EventList<> onPing;
    int pings = 0;
    void Ping() { ++pings; }
};

// pings is left unregistered, so it is not part of what instantiation copies and counts calls for
// one instance.
IRONPAW_REFLECT(Linker, "tests.Linker")
    .Field("value", &Linker::value)
    .Field("inside", &Linker::inside)
    .Field("outside", &Linker::outside)
    .Field("peer", &Linker::peer)
    .Field("many", &Linker::many)
    .Field("onPing", &Linker::onPing)
    .Op("Ping", &Linker::Ping);

}  // namespace

TEST(Instantiate, RemapsReferencesInsideTheTreeAndKeepsOthers) {
    World world;
    auto& external = world.CreateObject("External");
    auto& root = world.CreateObject("Root");
    auto& child = world.CreateObject("Child", &root);
    auto& a = root.AddComponent<Linker>();
    auto& b = child.AddComponent<Linker>();
    a.value = 7;
    a.inside = Ref<SceneObject>(child);
    a.outside = Ref<SceneObject>(external);
    a.peer = Ref<Linker>(b);
    a.many = {Ref<SceneObject>(child), Ref<SceneObject>(external)};
    EventCall call;
    // The call is aimed at the component on the child, inside the tree to be copied, so the copied
    // list has to call the copied child's Linker.
    call.target = Ref<EngineObject>(&b);
    call.op = TypeRegistry::Instance().Of<Linker>()->FindOp("Ping");
    a.onPing.MutableCalls().push_back(call);

    SceneObject* copy = world.Instantiate(root, {5, 0, 0}, Quaternion::Identity());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &root);
    auto* ca = copy->GetComponent<Linker>();
    SceneObject* copyChild = copy->FindChild("Child");
    ASSERT_NE(copyChild, nullptr);
    auto* cb = copyChild->GetComponent<Linker>();
    EXPECT_EQ(ca->value, 7);
    // The rule under test: a target inside the copied tree is replaced by its counterpart, and a
    // target outside it stays the same object. The vector mixes both kinds to show that its
    // elements are decided one by one.
    EXPECT_EQ(ca->inside.Get(), copyChild);
    EXPECT_EQ(ca->outside.Get(), &external);
    EXPECT_EQ(ca->peer.Get(), cb);
    EXPECT_EQ(ca->many[0].Get(), copyChild);
    EXPECT_EQ(ca->many[1].Get(), &external);
    EXPECT_EQ(copy->Position(), Vector3(5, 0, 0));
    ca->onPing.Invoke();
    EXPECT_EQ(cb->pings, 1);
    // If the copied list had kept its old target, this count would be 1 and cb's would be 0.
    EXPECT_EQ(b.pings, 0);
}

// Without a registration there is no field list to copy from, so the whole instantiation returns
// null and logs one error.
TEST(Instantiate, UnregisteredComponentFailsCleanly) {
    class Unregistered : public Component {};
    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    auto& root = world.CreateObject("Root");
    root.AddComponent<Unregistered>();
    // Counted after the root exists, so an equal count afterwards means that the failed attempt
    // left no half-made objects in the world.
    size_t before = world.AllHeldObjects().size();
    EXPECT_EQ(world.Instantiate(root, {}, {}), nullptr);
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(world.AllHeldObjects().size(), before);
    EXPECT_EQ(sink.Count(LogLevel::Error), 1);
}

TEST(EventList, CallsInOrderAndSkipsDestroyedTargets) {
    World world;
    auto& a = world.CreateObject("A").AddComponent<Linker>();
    auto& b = world.CreateObject("B").AddComponent<Linker>();
    EventList<> list;
    const OpInfo* ping = TypeRegistry::Instance().Of<Linker>()->FindOp("Ping");
    list.MutableCalls().push_back({Ref<EngineObject>(&a), ping, {}, false});
    list.MutableCalls().push_back({Ref<EngineObject>(&b), ping, {}, false});
    std::vector<int> order;
    // Stores the ping count at the moment the listener runs: 1 means that the authored call on a
    // came first, 0 would mean that the listener did.
    list.AddListener([&] { order.push_back(a.pings); });
    list.Invoke();
    EXPECT_EQ(order, std::vector<int>{1}) << "listeners run after the authored calls";
    EXPECT_EQ(b.pings, 1);
    world.Destroy(b.Object());
    // Destruction waits for the end of a frame, so this tick is what removes b. After it the C++
    // reference b must not be touched, which is why the checks below read just a.
    world.Tick(0.01f);
    list.Invoke();
    EXPECT_EQ(a.pings, 2);
    EventList<> empty;
    empty.Invoke();  // nothing to do, nothing happens
}
