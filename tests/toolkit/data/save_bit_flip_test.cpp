// Every single-bit flip of a real save: the load either gives the same data, or reports the damage,
// keeps the damaged file aside and restores the previous generation, losing nothing that it holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "nrbf/nrbf.h"
#include "support/quiet_log.h"
#include "toolkit/data/game_data.h"
#include "toolkit/data/save_system.h"

using namespace ironpaw;
namespace fs = std::filesystem;
using namespace KRTOOLS::DataManagement::SaveSystem;

namespace {

using ironpaw::test::QuietLog;

// tmpfs where there is one: the sweep flushes files thousands of times.
fs::path SweepDir() {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("ironpaw-bitflip-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The game's save as the game writes it: the game data and a moved crate, two generations apart.
void WriteTwoGenerations(const fs::path& file) {
    QuietLog log;
    auto record = std::make_shared<GameData>();
    record->minMaxCoins = {0, 99999};
    for (int generation = 1; generation <= 2; ++generation) {
        World world;
        world.CreateScene("Level");
        auto& data = world.CreateObject("GameManager");
        data.SetActive(false);  // captured all the same, without its lifecycle
        data.AddComponent<SaveableEntity>().uniqueIdentifier = "gameData";
        data.AddComponent<KRTOOLS::Core::GameDataManager>().gameData = record;
        auto& crate = world.CreateObject("Crate");
        crate.AddComponent<SaveableEntity>().uniqueIdentifier = "crate-" + std::to_string(generation);
        crate.AddComponent<GenericSaveableObject>();
        crate.SetPosition({1.5f * generation, 0, -2});
        record->coins = 100 * generation;
        auto& saver = world.CreateObject("Saver").AddComponent<KrSaveSystem>();
        saver.saveFilePath = file.string();
        saver.usePersistentPath = false;
        ASSERT_TRUE(saver.Save());
    }
}

// Number of entries of the root map and of every map below it, in order.
void Sizes(const Map& map, std::vector<std::size_t>& out) {
    out.push_back(map.Size());
    for (const nrbf::MapEntry& entry : map)
        if (const Map* child = entry.value.AsMap()) Sizes(*child, out);
}

}  // namespace

TEST(SaveBitFlips, EveryFlipReadsTheSameOrRestoresThePreviousGeneration) {
    const fs::path dir = SweepDir();
    const fs::path file = dir / "ironpaw.sav";
    const fs::path previous = nrbf::PreviousGenerationOf(file);
    WriteTwoGenerations(file);
    ASSERT_FALSE(HasFailure());
    const std::string current = Contents(file);
    const std::string older = Contents(previous);
    const Map currentMap = nrbf::ReadFile(file).Get();
    const Map olderMap = nrbf::ReadFile(previous).Get();
    ASSERT_FALSE(currentMap == olderMap);

    int identical = 0, restored = 0;
    for (std::size_t bit = 0; bit < current.size() * 8; ++bit) {
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove(entry.path());
        std::string damaged = current;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        Put(file, damaged);
        Put(previous, older);
        QuietLog log;
        Map loaded;
        ASSERT_TRUE(KRTOOLS::DataManagement::SaveSystem::detail::LoadMap(file.string(), loaded))
            << "bit " << bit;
        if (loaded == currentMap) {
            ++identical;
            EXPECT_EQ(log.sink.Count(LogLevel::Error), 0) << "bit " << bit;
            continue;
        }
        ASSERT_TRUE(loaded == olderMap) << "bit " << bit << " changed the data without a word";
        ++restored;
        EXPECT_TRUE(log.sink.HasContaining(LogLevel::Error, "cannot be read")) << "bit " << bit;
        EXPECT_TRUE(log.sink.HasContaining(LogLevel::Warning, "was restored")) << "bit " << bit;
        // The damaged file is kept as it was; the restored generation is the save again.
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(dir))
            kept = kept || (entry.path().filename().string().rfind("ironpaw.sav.damaged-", 0) == 0 &&
                            Contents(entry.path()) == damaged);
        EXPECT_TRUE(kept) << "bit " << bit;
        EXPECT_TRUE(nrbf::ReadFile(file).Get() == olderMap) << "bit " << bit;
        EXPECT_EQ(Contents(previous), older) << "bit " << bit;
    }
    std::printf("save of %zu bytes, %zu single-bit flips: %d read identically, %d rejected and restored\n",
                current.size(), current.size() * 8, identical, restored);
    fs::remove_all(dir);
}

TEST(SaveBitFlips, WithoutTheSealNoFlipEmptiesAMap) {
    // The message alone (as an older save or the platform's serializer writes it): a flip may change a
    // value, which only the seal tells, but the structure of the format is checked so strictly that no
    // flip drops the entries of a map.
    const fs::path dir = SweepDir();
    const fs::path file = dir / "ironpaw.sav";
    WriteTwoGenerations(file);
    ASSERT_FALSE(HasFailure());
    const Map original = nrbf::ReadFile(file).Get();
    const std::vector<std::uint8_t> message = nrbf::Write(original).Get();
    std::vector<std::size_t> sizes;
    Sizes(original, sizes);
    int identical = 0, rejected = 0, changed = 0;
    for (std::size_t bit = 0; bit < message.size() * 8; ++bit) {
        std::vector<std::uint8_t> damaged = message;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        const auto read = nrbf::Read(damaged);
        if (!read) {
            ++rejected;
        } else if (read.Get() == original) {
            ++identical;
        } else {
            ++changed;
            std::vector<std::size_t> after;
            Sizes(read.Get(), after);
            EXPECT_EQ(after, sizes) << "bit " << bit << " changed how many entries the maps hold";
        }
    }
    std::printf(
        "message of %zu bytes without its seal, %zu flips: %d read identically, %d rejected, "
        "%d change a key or a value\n",
        message.size(), message.size() * 8, identical, rejected, changed);
    fs::remove_all(dir);
}
