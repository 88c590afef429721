// Log messages that name the object they concern lead with its path.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace log_test {
namespace {

using namespace ironpaw;

// A component is named by the path of its object followed by its registered type name in
// parentheses, so the prefix depends on the registration below.
class Hinge : public Component {};
class Table : public AssetRecord {};
IRONPAW_REFLECT(Hinge, "test.log.Hinge");
IRONPAW_REFLECT(Table, "test.log.Table");

TEST(LogContext, TheContextsPathLeadsTheMessage) {
    World world;
    SceneObject& level = world.CreateObject("Level 1");
    SceneObject& door = world.CreateObject("Door", &level);
    Hinge& hinge = world.CreateObject("Hinge", &door).AddComponent<Hinge>();
    // A record has no place in the object tree, so its own name is the whole prefix.
    Table table;
    table.SetName("Loot");

    // Put in place after the objects are made, so the exact count of four entries covers the calls
    // below.
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    Log::Warning("No target set", &hinge);
    Log::Error("Cannot open", &door);
    Log::Info("Loaded", &table);
    // A null context is allowed and leaves the message as it is, with no separator in front.
    Log::Error("Plain", nullptr);
    Log::SetConsoleEnabled(true);

    ASSERT_EQ(sink.Entries().size(), 4u);
    EXPECT_EQ(sink.Entries()[0].level, LogLevel::Warning);
    EXPECT_EQ(sink.Entries()[0].message, "Level 1/Door/Hinge (test.log.Hinge): No target set");
    EXPECT_EQ(sink.Entries()[1].level, LogLevel::Error);
    EXPECT_EQ(sink.Entries()[1].message, "Level 1/Door: Cannot open");
    EXPECT_EQ(sink.Entries()[2].message, "Loot: Loaded");
    EXPECT_EQ(sink.Entries()[3].message, "Plain");
}

}  // namespace
}  // namespace log_test
