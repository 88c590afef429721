// Damaged and hostile authored content: reads that are refused with the file and the reason,
// values a field cannot hold, files missing what they must hold, paths leaving the asset root,
// the cache of parsed files, and checks that higher layers add to validation.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assets_test_types.h"

namespace assets_test {
namespace {

namespace fs = std::filesystem;

/// A scratch asset root, removed afterwards.
class AssetsHardening : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("ironpaw_hardening_" + std::to_string(::getpid()));
    World world;
    // Declared after `world` because members are initialised in order and this refers to the
    // database the world owns.
    AssetDatabase& db = world.Assets();

    void SetUp() override {
        // The tests of one process share this path, so leftovers of an earlier run are cleared
        // first.
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        db.SetRoot(root.string());
    }
    void TearDown() override {
        std::error_code ec;
        // A folder without permissions cannot be listed and so cannot be emptied; its rights are
        // restored before the removal. The error code overloads keep a missing `locked` folder
        // from throwing.
        fs::permissions(root / "locked", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    void Write(const std::string& relative, const std::string& text) {
        // Parent folders are made on demand. The stream is a temporary, so the file is flushed and
        // closed by the end of the next statement, before a load reads it.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary | std::ios::trunc) << text;
    }
    /// The errors of loading `text` as scenes/test.scene.
    std::vector<LoadError> LoadScene(const std::string& text) {
        Write("scenes/test.scene", text);
        StagedObjects staged;
        std::vector<LoadError> errors;
        // A load that reports success must not also report errors. The opposite, a failure with no
        // error, is left to the callers, which check the list they get back.
        EXPECT_FALSE(db.LoadSceneObjects("scenes/test.scene", staged, errors) && !errors.empty());
        return errors;
    }
    static std::string Joined(const std::vector<LoadError>& errors) {
        std::string out;
        for (auto& e : errors)
            out += e.ToString() + "\n";
        return out;
    }
};

TEST_F(AssetsHardening, FilesThatCannotBeReadAreRefusedWithTheReason) {
    // Bigger than the cap: a sparse file, so nothing is written or read to find out.
    {
        std::ofstream(root / "big.scene");
        // One byte over the limit is the smallest size that must be refused.
        fs::resize_file(root / "big.scene", kMaxDataFileBytes + 1);
    }
    ASSERT_EQ(::mkfifo((root / "pipe.scene").c_str(), 0600), 0);  // would hang a plain read
    fs::create_directories(root / "folder.scene");
    // Each link names the other, so following either one never reaches a file. A link may be made
    // before its target exists.
    fs::create_symlink("loop_b.scene", root / "loop_a.scene");
    fs::create_symlink("loop_a.scene", root / "loop_b.scene");
    struct Case {
        std::string file;
        std::string reason;
    };
    // The last name is 300 + 6 = 306 characters long, over the 255 that common Linux file systems
    // allow for one name, so opening it fails with the system's own message.
    const Case cases[] = {
        {"big.scene", "too big: " + std::to_string(kMaxDataFileBytes + 1) + " bytes, the limit is " +
                          std::to_string(kMaxDataFileBytes) + " bytes"},
        {"pipe.scene", "not a regular file"},
        {"folder.scene", "a folder, not a file"},
        {"loop_a.scene", "a symbolic link loop"},
        {"missing.scene", "no such file"},
        {std::string(300, 'n') + ".scene", "cannot open the file: File name too long"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseDataFile((root / c.file).string());
        ASSERT_FALSE(parsed.Ok()) << c.file;
        // Parsed directly, the message is the bare reason, without the path; the loader puts the
        // file in front of it.
        EXPECT_EQ(parsed.GetError().message, c.reason) << c.file;
        // Through the loader the error names the file.
        StagedObjects staged;
        std::vector<LoadError> errors;
        EXPECT_FALSE(db.LoadSceneObjects(c.file, staged, errors));
        ASSERT_EQ(errors.size(), 1u) << c.file;
        // No line number is printed, since there was no text to point into.
        EXPECT_EQ(errors[0].ToString(), c.file + ": " + c.reason);
    }
}

TEST_F(AssetsHardening, ValuesAFieldCannotHoldAreErrorsAtTheirLine) {
    struct Case {
        const char* field;
        const char* value;
        const char* message;
    };
    // Many values sit just past a limit, where a plain narrowing would give a believable wrong
    // value: 4294967297 is 2^32 + 1 and would become 1 in 32 bits, 256 would become 0 in a byte,
    // and -1 would become 4294967295 in an unsigned mask. For the real numbers, 1e39 is beyond a
    // float (about 3.4e38) and 1e400 beyond a double (about 1.8e308).
    const Case cases[] = {
        {"count", "4294967297", "count: the integer 4294967297 is out of range (-2147483648 to 2147483647)"},
        {"count", "-2147483649", "out of range"},
        {"count", "99999999999999999999", "count: the integer 99999999999999999999 is out of range"},
        {"level", "256", "level: the integer 256 is out of range (0 to 255)"},
        {"level", "-1", "out of range (0 to 255)"},
        {"flags", "0x100000000", "out of range (0 to 4294967295)"},
        {"mask", "-1", "mask: the integer -1 is out of range (0 to 4294967295)"},
        {"cell", "[1, 4294967297]", "cell: the integer 4294967297 is out of range"},
        {"ratio", "1e39", "ratio: the number 1e39 is out of range"},
        {"ratio", "-1e39", "out of range"},
        {"precise", "1e400", "precise: the number 1e400 is out of range"},
        {"at", "[0, 1e39, 0]", "at: the number 1e39 is out of range"},
        {"count", "2.5", "count: expected an integer, got '2.5'"},
        {"ratio", "\"1\"", "ratio: expected a number, got the text \"1\""},
    };
    for (const Case& c : cases) {
        auto errors = LoadScene(
            std::string("objects:\n  - name: G\n    components:\n      - type: test.assets.Gauge\n") +
            "        " + c.field + ": " + c.value + "\n");
        ASSERT_EQ(errors.size(), 1u) << c.field << ": " << c.value << "\n" << Joined(errors);
        EXPECT_EQ(errors[0].line, 5) << c.value;
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].ToString();
    }

    // An object's own position gets the same check, and the object is not built at all.
    auto errors = LoadScene("objects:\n  - name: Far\n    position: [0, 0, 1e39]\n");
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_EQ(errors[0].ToString(),
              "scenes/test.scene:3: Far: position: the number 1e39 is out of range (at most " +
                  std::string("3.40282e+38 in size)"));

    // The largest values each field holds still load.
    Write("scenes/edge.scene",
          "objects:\n  - name: G\n    components:\n      - {type: test.assets.Gauge, count: -2147483648, "
          "level: 255, flags: 0xFFFFFFFF, big: 9223372036854775807, ratio: 3.4e38, at: [-3.4e38, 0, 0]}\n");
    StagedObjects staged;
    std::vector<LoadError> edgeErrors;
    // Asserted because the next line reads the first staged root, which exists only after a good
    // load.
    ASSERT_TRUE(db.LoadSceneObjects("scenes/edge.scene", staged, edgeErrors)) << Joined(edgeErrors);
    // The pointer is borrowed: `staged` owns the object and its component until the end of the
    // test.
    auto* gauge = staged.roots[0]->GetComponent<Gauge>();
    EXPECT_EQ(gauge->count, INT32_MIN);
    EXPECT_EQ(gauge->level, 255);
    EXPECT_EQ(gauge->flags, UINT32_MAX);
    EXPECT_EQ(gauge->big, INT64_MAX);
}

TEST_F(AssetsHardening, AnObjectFileMustHoldItsObjectList) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"", 1, "the file is empty (an empty object file is 'objects: []')"},
        {"# nothing but a comment\n", 1, "the file is empty"},
        {"objects:\n", 1, "'objects' is a list of objects"},
        {"objects: 5\n", 1, "'objects' is a list of objects"},
        {"name: cut\n", 1, "the file has no 'objects: [...]'"},
    };
    for (const Case& c : cases) {
        auto errors = LoadScene(c.text);
        ASSERT_FALSE(errors.empty()) << c.text;
        // Other errors may come first, so just the last one's line is pinned, while the message
        // may belong to any of them.
        EXPECT_EQ(errors.back().line, c.line) << c.text;
        EXPECT_NE(Joined(errors).find(c.message), std::string::npos) << c.text << "\n" << Joined(errors);
    }
    // An explicit empty list is valid, unlike the empty text in the first case, which could be a
    // file that was cut off.
    EXPECT_TRUE(LoadScene("objects: []\n").empty()) << "an empty scene says so";
}

TEST_F(AssetsHardening, PathsStayInsideTheAssetRoot) {
    Write("records/level.asset", "type: test.assets.Level\nnumber: 1\n");
    // A real file is placed beside the root, so the refusals below come from the path check and
    // not from a missing file.
    std::ofstream(root.parent_path() / "outside.asset") << "type: test.assets.Level\n";
    struct Case {
        const char* path;
        const char* message;  // "" when it loads
    };
    // Going up is allowed as long as the result stays inside: `scenes/../records/level.asset`
    // comes down to `records/level.asset`, while `records/../../outside.asset` comes down to
    // `../outside.asset` and is refused.
    const Case cases[] = {
        {"records/level.asset", ""},
        {"scenes/../records/level.asset", ""},
        {"../outside.asset", "leaves the asset root"},
        {"records/../../outside.asset", "leaves the asset root"},
        {"/etc/hostname", "the absolute path '/etc/hostname'"},
    };
    for (const Case& c : cases) {
        // Named in a file ...
        auto errors = LoadScene(
            std::string("objects:\n  - name: D\n    components:\n      - type: test.assets.Door\n") +
            "        level: " + c.path + "\n");
        if (*c.message == 0) {
            EXPECT_TRUE(errors.empty()) << c.path << "\n" << Joined(errors);
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.path << "\n" << Joined(errors);
            EXPECT_EQ(errors[0].line, 5);
            EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].ToString();
        }
        // ... and asked for in code.
        std::vector<LoadError> direct;
        // Compares two booleans: a record must come back exactly when the case expects no message.
        EXPECT_EQ(db.LoadRecord(c.path, &direct) != nullptr, *c.message == 0) << c.path;
    }
    // This file lies next to the root, so removing the root in TearDown would not reach it.
    fs::remove(root.parent_path() / "outside.asset");
}

TEST_F(AssetsHardening, TooManyValuesIsReportedAtALine) {
    std::string text = "a: &a [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\n";
    for (char name = 'b'; name <= 'h'; ++name)
        text += std::string(1, name) + ": &" + name + " [" + "*" + char(name - 1) + ", *" + char(name - 1) +
                ", *" + char(name - 1) + ", *" + char(name - 1) + ", *" + char(name - 1) + ", *" +
                char(name - 1) + ", *" + char(name - 1) + ", *" + char(name - 1) + ", *" + char(name - 1) +
                ", *" + char(name - 1) + "]\n";
    auto parsed = ParseDataText(text);
    ASSERT_FALSE(parsed.Ok());
    // A reverse search limited to position 0 tests that the message starts with this text.
    EXPECT_EQ(parsed.GetError().message.rfind("line 7: the file expands to too many values", 0), 0u)
        << parsed.GetError().message;
}

TEST_F(AssetsHardening, FolderProblemsNameTheFolderOnce) {
    db.SetRoot((root / "nowhere").string());
    auto errors = db.ValidateAll();
    ASSERT_EQ(errors.size(), 1u);
    // Joining the error's file to the root must give the root itself, not the root with its own
    // path appended.
    EXPECT_EQ(db.FullPath(errors[0].file), (root / "nowhere").string()) << "the root is not named twice";

    // Permission bits do not stop the superuser, so the rest of the test could not see a refusal.
    if (::geteuid() == 0) return;  // root lists every folder
    db.SetRoot(root.string());
    fs::create_directories(root / "locked");
    fs::permissions(root / "locked", fs::perms::none);
    errors = db.ValidateAll();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_EQ(errors[0].ToString(), "locked: cannot list the folder: Permission denied");
}

TEST_F(AssetsHardening, TheCacheOfParsedFilesGivesTheSameTreeAndIgnoresDamage) {
    const std::string cache = (root / "cache").string();
    // The text mixes what a stored tree could lose: a quoted number, nested lists and maps in both
    // styles, and an explicit null.
    const std::string text =
        "objects:\n  - id: a\n    name: \"5\"\n    position: [1, 2, 3]\n    children:\n"
        "      - {name: b, components: [{type: test.assets.Door, label: ~}]}\n";
    Write("scenes/c.scene", text);
    const std::string file = (root / "scenes/c.scene").string();
    // The reference tree is parsed from the text alone and never touches the cache.
    auto fresh = ParseDataText(text);
    ASSERT_TRUE(fresh.Ok());
    auto first = ParseDataFile(file, cache);  // parses and stores
    ASSERT_TRUE(first.Ok());
    // Exactly one entry must exist, which lets the next line take the first file of the folder as
    // the one to damage.
    ASSERT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
    const fs::path entry = fs::directory_iterator(cache)->path();
    auto second = ParseDataFile(file, cache);  // from the cache
    ASSERT_TRUE(second.Ok());
    // Same tree: kinds, quoting, lines, order.
    std::function<void(const DataNode&, const DataNode&)> same = [&](const DataNode& a, const DataNode& b) {
        // A different kind ends this call, since comparing the contents would mean nothing. An
        // ASSERT in here returns from the current call only; the callers higher up go on.
        ASSERT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.scalar, b.scalar);
        EXPECT_EQ(a.quoted, b.quoted);
        EXPECT_EQ(a.line, b.line);
        // Sizes are asserted before the loop so that indexing `b` stays in range.
        ASSERT_EQ(a.items.size(), b.items.size());
        for (size_t i = 0; i < a.items.size(); ++i)
            same(a.items[i], b.items[i]);
        ASSERT_EQ(a.entries.size(), b.entries.size());
        for (size_t i = 0; i < a.entries.size(); ++i) {
            EXPECT_EQ(a.entries[i].first, b.entries[i].first);
            same(a.entries[i].second, b.entries[i].second);
        }
    };
    same(fresh.Get(), second.Get());

    // A damaged entry (cut short, or bytes flipped) is ignored: the text is parsed again.
    std::string bytes;
    {
        std::ifstream in(entry, std::ios::binary);
        // The whole good entry is kept in memory, so each cut below starts from it and not from
        // the previous damage.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The cuts leave half the entry, 30 bytes and 3 bytes. In each case the result must equal the
    // fresh tree, not merely parse.
    for (size_t cut : {bytes.size() / 2, size_t{30}, size_t{3}}) {
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        auto again = ParseDataFile(file, cache);
        ASSERT_TRUE(again.Ok()) << cut;
        same(fresh.Get(), again.Get());
    }
    // A changed file is never answered from the old entry.
    Write("scenes/c.scene", "objects: []\n");
    auto changed = ParseDataFile(file, cache);
    ASSERT_TRUE(changed.Ok());
    // The old text had one object, so an empty list shows that the new text was read.
    EXPECT_TRUE(changed.Get().Find("objects")->items.empty());
}

/// Flags every Door whose label is "bad", and every Level record numbered over 10.
class LabelCheck : public AssetValidator {
public:
    void CheckRecord(const AssetRecord& record, ValidationReport& report) override {
        // Records of other types give a null cast and are passed over. A level numbered 10 is
        // accepted and 11 is flagged.
        if (auto* level = dynamic_cast<const Level*>(&record); level && level->number > 10)
            report.Error(record, "number", "a campaign has 10 levels");
    }
    void CheckObjects(const std::vector<std::unique_ptr<SceneObject>>& roots,
                      ValidationReport& report) override {
        for (auto& r : roots)
            r->VisitHierarchy(true, [&](const SceneObject& o) {
                // Objects without a Door are skipped; the error is tied to the component and field
                // name, from which the report finds the line.
                if (auto* door = o.GetComponent<Door>(); door && door->label == "bad")
                    report.Error(*door, "label", "no such label in " + report.File());
                return true;
            });
    }
};

TEST_F(AssetsHardening, ValidatorsAddedByHigherLayersReportAtTheLine) {
    Write("records/level.asset", "type: test.assets.Level\n\nnumber: 11\n");
    Write("scenes/a.scene",
          "objects:\n  - id: outer\n    children:\n      - name: Inner\n        components:\n"
          "          - type: test.assets.Door\n            label: bad\n");
    // A valid label in a template must add nothing to the two findings expected below.
    Write("templates/t.template",
          "objects:\n  - name: T\n    components: [{type: test.assets.Door, label: ok}]\n");
    // Shows first that the files load cleanly, so both later errors come from the validator.
    EXPECT_TRUE(db.ValidateAll().empty()) << "no validator, no finding";
    db.AddValidator(std::make_shared<LabelCheck>());
    auto errors = db.ValidateAll();
    ASSERT_EQ(errors.size(), 2u) << Joined(errors);
    EXPECT_EQ(errors[0].ToString(), "records/level.asset:3: number: a campaign has 10 levels");
    // The outer object has an id but no name, so its id stands in the object path.
    EXPECT_EQ(errors[1].ToString(), "scenes/a.scene:7: outer/Inner: label: no such label in scenes/a.scene");
}

}  // namespace
}  // namespace assets_test
