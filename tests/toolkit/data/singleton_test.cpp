// Single-instance services and the scene-wide search.

#include <gtest/gtest.h>

#include "support/quiet_log.h"
#include "toolkit/core/core.h"
#include "toolkit/data/game_data.h"

using namespace ironpaw;
using KRTOOLS::Core::GameManager;
using KRTOOLS::Core::PersistentObjectsHandler;
using KRTOOLS::Utils::KrUtils;

namespace {
using ironpaw::test::QuietLog;
}  // namespace

TEST(Singleton, SecondInstanceDestroysItsWholeObjectAndFirstIsKept) {
    QuietLog log;
    World world;
    world.CreateScene("First");
    auto& first = world.CreateObject("First");
    auto& a = first.AddComponent<PersistentObjectsHandler>();
    auto& second = world.CreateObject("Second");
    world.CreateObject("Child", &second);
    second.AddComponent<PersistentObjectsHandler>();
    // The reference is taken before the tick because it turns false once its object is destroyed,
    // whereas using `second` after that would be invalid.
    Ref<SceneObject> secondRef(second);
    world.Tick(0.01f);
    EXPECT_FALSE(secondRef);
    EXPECT_TRUE(log.sink.Has(LogLevel::Warning, "Duplicate Instance of T has been Destroyed!"));
    EXPECT_EQ(PersistentObjectsHandler::Instance(), &a);
    EXPECT_EQ(first.GetScene(), &world.KeptAcrossLoads()) << "kept across scene loads by default";
}

TEST(Singleton, DestroyOnLoadInstanceGoesWithItsSceneAndIsNotHandedOutDead) {
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Level");
    auto& o = world.CreateObject("Fader");
    // The object is inactive until destroyOnLoad is set; if it woke with the default it would be
    // moved out of the scene and survive the unload.
    o.SetActive(false);
    auto& s = o.AddComponent<PersistentObjectsHandler>();
    s.destroyOnLoad = true;
    o.SetActive(true);
    EXPECT_EQ(o.GetScene(), &scene);
    world.UnloadScene(scene);
    // Reading the instance after the unload must give null, not a pointer to the destroyed
    // component, and this read is also what logs the error checked next.
    EXPECT_EQ(PersistentObjectsHandler::Instance(), nullptr);
    EXPECT_TRUE(log.sink.Has(
        LogLevel::Error, "There is No Instance Available of type: KRTOOLS.Core.PersistentObjectsHandler !"));
    world.CreateScene("Next");
    auto& again = world.CreateObject("Again").AddComponent<PersistentObjectsHandler>();
    EXPECT_EQ(PersistentObjectsHandler::Instance(), &again) << "a later read finds the new instance";
}

TEST(GameManager, FindsItsActiveDescendants) {
    QuietLog log;
    World world;
    world.CreateScene("Main");
    auto& root = world.CreateObject("GameManager");
    // Nothing under the root is active until the whole tree is built, so the manager's search on
    // activation sees all of it.
    root.SetActive(false);
    auto& off = world.CreateObject("Off", &root);
    // The inactive child comes first and has a matching component too, so a search that ignored
    // the active state would return this one.
    off.AddComponent<KRTOOLS::Core::GameDataManager>();
    off.SetActive(false);
    auto& on = world.CreateObject("On", &root);
    auto& manager = on.AddComponent<KRTOOLS::Core::GameDataManager>();
    auto& gm = root.AddComponent<GameManager>();
    root.SetActive(true);
    EXPECT_EQ(gm.GetGameDataManager(), static_cast<Component*>(&manager))
        << "inactive descendants are not searched";
}

TEST(KrUtils, HideFlagFilterIsAnEqualityTest) {
    World world;
    world.CreateScene("S");
    struct Case {
        uint32_t flags;
        bool found;
    };
    // Only flags equal to 8 or 61 are left out. 9 contains the bit 8, and 52 (32 + 16 + 4) shares
    // all its bits with 61, so a mask test would wrongly drop both.
    const Case cases[] = {{0, true}, {8, false}, {61, false}, {9, true}, {52, true}};
    for (const Case& c : cases) {
        auto& o = world.CreateObject("O" + std::to_string(c.flags));
        o.SetHideFlags(c.flags);
        o.AddComponent<KRTOOLS::DataManagement::SaveSystem::SaveableEntity>();
    }
    auto& inactive = world.CreateObject("Inactive");
    inactive.SetActive(false);
    auto all = KrUtils::GetSceneObjectsInSceneAll();
    for (const Case& c : cases) {
        // The flags differ from case to case and so identify the object of each one in the result.
        bool found =
            std::any_of(all.begin(), all.end(), [&](SceneObject* o) { return o->GetHideFlags() == c.flags; });
        EXPECT_EQ(found, c.found) << "hide flags " << c.flags;
    }
    EXPECT_TRUE(std::find(all.begin(), all.end(), &inactive) != all.end()) << "inactive objects are found";
    auto& two = world.CreateObject("Two");
    auto& firstOfTwo = two.AddComponent<KRTOOLS::Core::GameDataManager>();
    two.AddComponent<KRTOOLS::Core::GameDataManager>();
    auto managers = KrUtils::GetObjectsInSceneAll<KRTOOLS::Core::GameDataManager>();
    // This check is fatal because the next line reads the first element.
    ASSERT_EQ(managers.size(), 1u) << "only the first component of an object";
    EXPECT_EQ(managers[0], &firstOfTwo);
}
