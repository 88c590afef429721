// The toolkit's level-selection list and its entries.

#include "levels_test_support.h"

namespace levels_test {
namespace {

class Selection : public ::testing::Test {
protected:
    void SetUp() override { world.SetAssetRoot(FixtureRoot()); }

    /// An entry: a LevelUI with a name text, an icon and a lock marker inside the template.
    std::shared_ptr<Template> MakeEntryTemplate() {
        // The entry and its two children are built detached, so they belong to the template and
        // not to the scene under test. Name text and icon share the "Name" object.
        auto root = world.CreateDetached("Entry");
        root->AddComponent<ui::RectTransform>();
        auto& ui = root->AddComponent<LevelUI>();
        auto name = world.CreateDetached("Name");
        ui.levelName = Ref<ui::Text>(&name->AddComponent<ui::Text>());
        ui.levelIcon = Ref<ui::Image>(&name->AddComponent<ui::Image>());
        auto lock = world.CreateDetached("Lock");
        // The raw pointer is taken before `lock` is moved into the root below; after that move
        // `lock` is empty, though the object itself stays where it was.
        ui.lockedStatus = Ref<SceneObject>(lock.get());
        root->AdoptChild(std::move(name));
        root->AdoptChild(std::move(lock));
        return std::make_shared<Template>(std::move(root), "templates/entry.template");
    }

    // Members are constructed in this order, so the log is in place before the world exists, and
    // the world before the scene it creates.
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Menu");
};

TEST_F(Selection, GeneratesOneEntryPerLevelAndOnlyUnlockedEntriesLoadTheGameplayScene) {
    auto campaign = MakeCampaign(world, 3);
    // Level 0 comes unlocked from MakeCampaign, so unlocking index 2 leaves index 1 as the one
    // locked level, in the middle of the list.
    campaign->levels[2]->Unlock(true);
    auto entryTemplate = MakeEntryTemplate();
    SceneObject& services = world.CreateObject("Services");
    auto& scenes = services.AddComponent<KrSceneManager>();

    SceneObject& screen = world.CreateObject("Selection");
    // Held inactive while the fields are filled, because activation is what generates the entries
    // and it needs content, template and campaign already set.
    screen.SetActive(false);
    SceneObject& content = world.CreateObject("Content", &screen);
    content.AddComponent<ui::RectTransform>();
    auto& selection = screen.AddComponent<LevelSelection>();
    selection.autoGenerate = true;
    selection.content = Ref<ui::RectTransform>(content.GetComponent<ui::RectTransform>());
    selection.levelUITemplate = entryTemplate;
    selection.levelsData = campaign;
    screen.SetActive(true);

    // Checked with no tick after activation: generation has to finish inside SetActive.
    ASSERT_EQ(content.ChildCount(), 3u);
    std::vector<LevelUI*> entries;
    for (size_t i = 0; i < 3; ++i) {
        LevelUI* entry = content.Child(i).GetComponent<LevelUI>();
        ASSERT_NE(entry, nullptr);
        entries.push_back(entry);
        EXPECT_EQ(entry->levelData.Get(), campaign->levels[i].get());
        EXPECT_EQ(entry->levelName->GetText(), "Level " + std::to_string(i));
        EXPECT_EQ(entry->levelIcon->sprite, "sprites/level" + std::to_string(i) + ".png");
        EXPECT_EQ(entry->lockedStatus->ActiveSelf(), i == 1) << "the lock shows only on locked level " << i;
        EXPECT_NE(entry->RectTransform(), nullptr) << "the element base ran on the entry";
    }

    // The locked entry is clicked first, while nothing is loading; after the other click IsLoading
    // would be true either way.
    entries[1]->OnLevelUIClicked();
    EXPECT_FALSE(scenes.IsLoading()) << "a locked level does nothing";
    entries[2]->OnLevelUIClicked();
    EXPECT_TRUE(scenes.IsLoading());
    // Loading spans ticks, so the active scene is read only after it has ended.
    ASSERT_TRUE(TickUntil(world, [&] { return !scenes.IsLoading(); }));
    ASSERT_NE(world.ActiveScene(), nullptr);
    EXPECT_EQ(world.ActiveScene()->BuildIndex(), 1) << "the gameplay scene, whichever level was clicked";
}

TEST_F(Selection, ALevelUIWithoutItsNameTextCannotShowALevel) {
    auto campaign = MakeCampaign(world, 1);
    SceneObject& o = world.CreateObject("Entry");
    auto& entry = o.AddComponent<LevelUI>();
    auto& description = world.CreateObject("Text", &o).AddComponent<ui::Text>();
    // Only the description is assigned. With levelName empty, an unchanged description shows that
    // the name is checked before any text is written.
    entry.levelDescription = Ref<ui::Text>(description);
    entry.SetLevelUIData(nullptr);
    EXPECT_TRUE(log.sink.Entries().empty()) << "no record: nothing to show, nothing to report";
    entry.SetLevelUIData(campaign->levels[0].get());
    EXPECT_TRUE(log.sink.Has(LogLevel::Error, "LevelUI 'Entry': the levelName text is not set"));
    EXPECT_EQ(description.GetText(), "") << "nothing is written after the missing name";
}

}  // namespace
}  // namespace levels_test
