// The campaign checks the validator adds: a campaign must fit the preference store, and a level's
// template must carry the level object on its root.

#include "toolkit/levels/levels_validation.h"

#include "levels_test_support.h"

namespace levels_test {
namespace {

/// Collects findings as "field: message".
class Findings : public ironpaw::ValidationReport {
public:
    std::vector<std::string> all;
    const std::string& File() const override { return file_; }
    // Findings are kept in the order reported, and the object is ignored, so the tests compare
    // field and text alone.
    void Error(const ironpaw::EngineObject&, const std::string& field, const std::string& message) override {
        all.push_back(field + ": " + message);
    }

private:
    std::string file_ = "levels/campaign.asset";
};

TEST(LevelsValidation, ACampaignMustFitThePreferenceStore) {
    // Three entries per level and a store of 100: 33 levels need 99 and fit, 34 need 102 and do
    // not. The limit in the message is 100 / 3 rounded down, 33.
    auto validator = KRTOOLS::LevelManagement::MakeLevelsValidator(3, 100);
    for (auto [levels, findings] : {std::pair{33, 0u}, std::pair{34, 1u}}) {
        LevelsData campaign;
        for (int i = 0; i < levels; ++i)
            campaign.levels.push_back(std::make_shared<LevelData>());
        Findings report;
        validator->CheckRecord(campaign, report);
        // Asserted, not just expected, because the first finding is indexed below and must exist.
        ASSERT_EQ(report.all.size(), findings) << levels << " levels";
        // The text holds the numbers of the 34-level case, so it is compared only when a finding
        // is due.
        const std::string expected =
            "levels: 34 levels need 102 entries of the preference store, which holds 100 (at most 33 levels)";
        if (findings) {
            EXPECT_EQ(report.all[0], expected);
        }
    }
}

TEST(LevelsValidation, ALevelTemplateCarriesTheLevelOnItsRoot) {
    QuietLog log;
    ironpaw::World world;
    auto validator = KRTOOLS::LevelManagement::MakeLevelsValidator(3, 100);
    for (bool withLevel : {true, false}) {
        auto root = world.CreateDetached("Level");
        if (withLevel) root->AddComponent<Level>();
        LevelData data;
        // The template takes ownership of the root, so the level component has to be added before
        // the move.
        data.levelTemplate = std::make_shared<ironpaw::Template>(std::move(root), "levels/level_1.template");
        Findings report;
        // The same validator accepts a single level as well as a whole campaign, and picks its
        // check by the kind of record.
        validator->CheckRecord(data, report);
        EXPECT_EQ(report.all.size(), withLevel ? 0u : 1u);
        const std::string expected =
            "levelTemplate: the template 'levels/level_1.template' has no KRTOOLS.LevelManagement.Level on "
            "its root";
        if (!withLevel) {
            EXPECT_EQ(report.all[0], expected);
        }
    }
}

}  // namespace
}  // namespace levels_test
