/*
 * Checks level assets one record at a time and writes what it finds into the caller's report. A
 * level list is measured against the capacity of the preference store, while a single level is
 * checked for the component its template must carry.
 */
#include "toolkit/levels/levels_validation.h"

#include <string>

#include "runtime/scene_object.h"
#include "toolkit/levels/levels.h"

namespace KRTOOLS::LevelManagement {

namespace {

class LevelsValidator : public ironpaw::AssetValidator {
public:
    LevelsValidator(int keysPerLevel, int storeEntries)
        : keysPerLevel_(keysPerLevel), storeEntries_(storeEntries) {}

    void CheckRecord(const ironpaw::AssetRecord& record, ironpaw::ValidationReport& report) override {
        if (auto* campaign = dynamic_cast<const LevelsData*>(&record)) {
            // Widened before multiplying so that a long list cannot overflow int. With 3 keys per
            // level and 100 entries, 34 levels need 102 and are reported, with 33 given as the
            // limit.
            const long long needed = static_cast<long long>(campaign->levels.size()) * keysPerLevel_;
            if (needed > storeEntries_)
                report.Error(record, "levels",
                             std::to_string(campaign->levels.size()) + " levels need " +
                                 std::to_string(needed) + " entries of the preference store, which holds " +
                                 std::to_string(storeEntries_) + " (at most " +
                                 std::to_string(storeEntries_ / keysPerLevel_) + " levels)");
        }
        if (auto* level = dynamic_cast<const LevelData*>(&record)) {
            const auto& tpl = level->LevelTemplate();
            // A level without a template passes; only a template that is set must have the
            // component on its root.
            if (tpl && !tpl->Root().GetComponent<Level>())
                report.Error(
                    record, "levelTemplate",
                    "the template '" + tpl->Path() + "' has no KRTOOLS.LevelManagement.Level on its root");
        }
    }

private:
    int keysPerLevel_;
    int storeEntries_;
};

}  // namespace

std::shared_ptr<ironpaw::AssetValidator> MakeLevelsValidator(int keysPerLevel, int storeEntries) {
    // Raising both numbers to at least 1 keeps the division in the error message from dividing by
    // zero.
    return std::make_shared<LevelsValidator>(keysPerLevel < 1 ? 1 : keysPerLevel,
                                             storeEntries < 1 ? 1 : storeEntries);
}

}  // namespace KRTOOLS::LevelManagement
