// Damaged and hostile files: each gives an error naming the record and what is wrong, never a crash,
// a hang or an allocation sized by a count the file claims.

#include <algorithm>
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nrbf/nrbf.h>

#include "record_builder.h"

namespace ironpaw::nrbf {
namespace {

using ::testing::HasSubstr;
using testing::RecordBuilder;
using namespace std::literals;

// Hands byte vectors to Read and checks how it refuses them, with a few inputs it must still
// accept. Helpers assemble the bytes with RecordBuilder, or take a valid file and cut, extend or
// overwrite it, and two table-driven tests pair such bytes with the expected error in a Case. The
// other tests take their bytes from RecordBuilder or Write and cover error offsets, forward
// references, limits, truncation and single changed bytes. RecordBuilder appends in call order and
// checks nothing, so the order of the chained calls is the layout of the file and the ids have to
// be matched by hand. The tests share only constants and helper functions, so each can run alone.
struct Case {
    // Goes into SCOPED_TRACE, so a failed check inside the shared loop tells which case it belongs
    // to.
    const char* name;
    // An empty vector is a real input in the first table, but in the second it means that Replaced
    // did not find its text.
    std::vector<std::uint8_t> bytes;
    const char* message;  // part of the error text
    const char* record;   // record type the error names
};

// The baseline for the damage: a root dictionary holding "a" -> 1, closed by a MessageEnd.
// RootWithOnePair takes the ids 1, 2, 3, -4 and 5, so a record appended to it needs another id
// unless the clash is what is tested.
std::vector<std::uint8_t> ValidFile() {
    return RecordBuilder().RootWithOnePair().Int(1).End().bytes;
}

// Works on its own copy. The vector must not be empty, as pop_back on an empty one is undefined;
// for ValidFile the byte removed is the whole MessageEnd record.
std::vector<std::uint8_t> WithoutLast(std::vector<std::uint8_t> bytes) {
    bytes.pop_back();
    return bytes;
}

// The added byte lands behind MessageEnd, so its value does not matter: the reader has to complain
// that 1 byte follows, not interpret it.
std::vector<std::uint8_t> Appended(std::vector<std::uint8_t> bytes, std::uint8_t extra) {
    bytes.push_back(extra);
    return bytes;
}

// 100,000 records each written inside the previous one.
std::vector<std::uint8_t> DeepInlineRecords() {
    // The value of the root pair is a class with one untyped member, described here under id 10.
    // With no type given, the member's value can be any record, which is what lets the nesting go
    // on.
    RecordBuilder b;
    b.RootWithOnePair().U8(2).I32(10).Str("System.Int32").I32(1).Str("m_value");
    // Each ClassWithId reuses description 10 and stands where the previous object's m_value is
    // expected, so no object is complete until the final null. Ids run from 11 to 100010 and stay
    // unique.
    for (int i = 0; i < 100000; ++i)
        b.U8(1).I32(11 + i).I32(10);
    // Ends the innermost object, and with it all those around it, so depth is the only thing wrong
    // with the nesting.
    b.Null();
    return b.End().bytes;
}

// Forty maps, each holding the next one twice: a small file whose tree would have 2^40 leaves.
std::vector<std::uint8_t> ExpandingReferences() {
    // Map i has id 100 + i, its pair array 200 + i and its pairs -300 - 2i and -301 - 2i. For i =
    // 39 that is 139, 239, -378 and -379, so the ranges never meet and no id is defined twice.
    RecordBuilder b;
    b.Header(100).Dictionary(100).DictionaryValues(2, 2, 200).Comparer(2);
    for (int i = 0; i < 40; ++i) {
        // The root is described in full before the loop, and later maps only point to that
        // description.
        if (i > 0) b.DictionaryWithId(100 + i, 100).DictionaryValues(2, 2, 200 + i);
        b.PairArray(200 + i, 2);
        // The first pair carries the description of the pair class and the first use of key "a"
        // defines string 50; later rounds refer back to both.
        if (i == 0) {
            b.FirstPair(-300).String(50, "a");
        } else {
            b.PairWithId(-300 - 2 * i, -300).Ref(50);
        }
        // Both pairs of a map refer to the next map, which is defined further on. Following the
        // first reference all the way down reaches 140 first, so the second use that gets reported
        // is the one of 140, not of 101.
        b.Ref(101 + i);
        b.PairWithId(-301 - 2 * i, -300);
        if (i == 0) {
            b.String(51, "b");
        } else {
            b.Ref(51);
        }
        b.Ref(101 + i);
    }
    // The innermost map ends the chain with a plain integer. The chain is 41 maps deep, under the
    // default limit of 64, so the depth check cannot hide the error about the second use.
    b.DictionaryWithId(140, 100)
        .DictionaryValues(1, 2, 240)
        .PairArray(240, 1)
        .PairWithId(-400, -300)
        .Ref(50)
        .Int(7);
    return b.End().bytes;
}

// Ids picked so that a table hashing their low bits would put them all in one slot.
std::vector<std::uint8_t> CollidingIds() {
    // The ids are multiples of 2048, up to 200000 << 11 = 409600000, which still fits in 32 bits.
    // Root id 7 is not among them, so the reader has to take in all the strings before it can
    // report the missing root.
    RecordBuilder b;
    b.Header(7);
    for (int i = 1; i <= 200000; ++i)
        b.String(i << 11, "s");
    return b.End().bytes;
}

// Has to match the name the reader knows: with another name, "vector without z" would fail as an
// unknown class before its members were looked at.
const std::string kVector = "KRTOOLS.DataManagement.SaveSystem.SerializableVector3";

TEST(Malformed, EachDamageGivesItsError) {
    // Some numbers are worked out by hand. The header takes 17 bytes, a type and an id 5 more, so
    // a first string's length sits at offset 22; E8 07 there means 0x68 + 7 * 128 = 1000.
    // 2147483647 Int32 values need 8589934588 bytes, more than 32 bits can count. ED A0 80 is the
    // lone surrogate U+D800, F0 9F A6 81 is U+1F981, which takes two code units, and
    // 79228162514264337593543950336 is 2^96, one above the largest Decimal.
    const std::vector<Case> cases = {
        {"empty input", {}, "the file is empty", "SerializationHeader"},
        {"not a header", {0x0B}, "does not start with a SerializationHeader record", "SerializationHeader"},
        {"other format version", RecordBuilder().Header(1, 2).End().bytes, "unsupported format version 2.0",
         "SerializationHeader"},
        {"header cut short",
         {0x00, 0x01, 0x00},
         "truncated: needs 4 bytes at offset 1 but 2 are left",
         "SerializationHeader"},
        {"missing MessageEnd", WithoutLast(ValidFile()), "before its MessageEnd record", "MessageEnd"},
        {"bytes after MessageEnd", Appended(ValidFile(), 0), "1 bytes follow the end of the message",
         "MessageEnd"},
        {"root not in the file", RecordBuilder().Header(42).End().bytes,
         "the root object id 42 is not defined", "SerializationHeader"},
        {"root is a string", RecordBuilder().Header(5).String(5, "x").End().bytes,
         "a string where a string-to-object dictionary was expected", "BinaryObjectString"},
        {"string longer than the file", RecordBuilder().Header().U8(6).I32(5).U8(0xE8).U8(0x07).U8('a').bytes,
         "string of 1000 bytes at offset 22 but 1 bytes are left", "BinaryObjectString"},
        {"huge string length",
         RecordBuilder().Header().U8(6).I32(5).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x07).bytes,
         "string of 2147483647 bytes", "BinaryObjectString"},
        {"malformed string length",
         RecordBuilder().Header().U8(6).I32(5).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).bytes,
         "malformed string length", "BinaryObjectString"},
        {"invalid UTF-8", RecordBuilder().RootWithOnePair().String(6, "\xC3\x28").End().bytes,
         "not valid UTF-8", "BinaryObjectString"},
        {"huge member count", RecordBuilder().Header().U8(4).I32(1).Str("X").I32(0x7FFFFFFF).End().bytes,
         "declares 2147483647 members but only 1 bytes are left", "SystemClassWithMembersAndTypes"},
        {"negative member count", RecordBuilder().Header().U8(4).I32(1).Str("X").I32(-1).End().bytes,
         "negative member count -1", "SystemClassWithMembersAndTypes"},
        {"huge primitive array", RecordBuilder().Header().U8(15).I32(1).I32(0x7FFFFFFF).U8(8).End().bytes,
         "needs at least 8589934588 bytes but 1 are left", "ArraySinglePrimitive"},
        {"huge object array without elements",
         RecordBuilder().Header().U8(16).I32(9).I32(0x7FFFFFFF).End().bytes, "not allowed here",
         "MessageEnd"},
        {"negative array length", RecordBuilder().Header().U8(16).I32(9).I32(-5).End().bytes,
         "negative array length -5", "ArraySingleObject"},
        {"null run beyond the array",
         RecordBuilder()
             .Header()
             .Dictionary(1)
             .DictionaryValues(1, 2, 3)
             .Comparer(2)
             .PairArray(3, 1)
             .U8(13)
             .U8(5)
             .End()
             .bytes,
         "a run of 5 nulls but the array has only 1 elements left", "ObjectNullMultiple256"},
        {"null run outside an array", RecordBuilder().RootWithOnePair().U8(13).U8(1).End().bytes,
         "a run of nulls is only allowed inside an array", "ObjectNullMultiple256"},
        {"object id defined twice", RecordBuilder().RootWithOnePair().String(5, "again").End().bytes,
         "object id 5 is defined twice (first at offset ", "BinaryObjectString"},
        {"object id 0", RecordBuilder().RootWithOnePair().String(0, "zero").End().bytes,
         "object id 0 is not allowed", "BinaryObjectString"},
        {"reference to nothing", RecordBuilder().RootWithOnePair().Ref(99).End().bytes,
         "reference to object id 99, which the file does not define", "MemberReference"},
        {"map containing itself", RecordBuilder().RootWithOnePair().Ref(1).End().bytes,
         "a reference back to a map that contains it (object 1): a reference cycle", "MemberReference"},
        {"unknown record type", RecordBuilder().RootWithOnePair().U8(42).End().bytes,
         "unknown record type 42", "unknown"},
        {"remote call record", RecordBuilder().Header().U8(21).End().bytes,
         "remote call records are not supported", "MethodCall"},
        {"class description never given", RecordBuilder().RootWithOnePair().U8(1).I32(10).I32(77).End().bytes,
         "metadata id 77 is not defined by an earlier class record", "ClassWithId"},
        {"library never given",
         RecordBuilder().RootWithOnePair().U8(5).I32(10).Str("X").I32(0).I32(9).End().bytes,
         "library id 9 is not defined by an earlier BinaryLibrary record", "ClassWithMembersAndTypes"},
        {"invalid primitive type", RecordBuilder().RootWithOnePair().U8(8).U8(17).End().bytes,
         "invalid primitive type 17", "MemberPrimitiveTyped"},
        {"a class the game does not know",
         RecordBuilder()
             .RootWithOnePair()
             .Library(7, "Evil, Version=1.0.0.0")
             .U8(5)
             .I32(10)
             .Str("Evil.Payload")
             .I32(1)
             .Str("command")
             .U8(1)
             .I32(7)
             .String(11, "format c:")
             .End()
             .bytes,
         "class \"Evil.Payload\" is not one a save holds", "ClassWithMembersAndTypes"},
        {"vector without z",
         RecordBuilder()
             .RootWithOnePair()
             .Ref(10)
             .Library(7, "Game")
             .U8(5)
             .I32(10)
             .Str(kVector)
             .I32(2)
             .Str("x")
             .Str("y")
             .U8(0)
             .U8(0)
             .U8(11)
             .U8(11)
             .I32(7)
             .F32(1)
             .F32(2)
             .End()
             .bytes,
         "must have the members x, y, z in this order, not 2 members", "ClassWithMembersAndTypes"},
        {"a Char that is half a surrogate pair",
         RecordBuilder().RootWithOnePair().U8(8).U8(3).U8(0xED).U8(0xA0).U8(0x80).End().bytes,
         "malformed Char value", "MemberPrimitiveTyped"},
        {"a Char beyond one code unit",
         RecordBuilder().RootWithOnePair().U8(8).U8(3).U8(0xF0).U8(0x9F).U8(0xA6).U8(0x81).End().bytes,
         "malformed Char value", "MemberPrimitiveTyped"},
        {"a Decimal that is not a number",
         RecordBuilder().RootWithOnePair().U8(8).U8(5).Str("1,5").End().bytes,
         "malformed Decimal value \"1,5\"", "MemberPrimitiveTyped"},
        {"a Decimal beyond 96 bits",
         RecordBuilder().RootWithOnePair().U8(8).U8(5).Str("79228162514264337593543950336").End().bytes,
         "malformed Decimal value", "MemberPrimitiveTyped"},
        {"key that is not a string",
         RecordBuilder()
             .Header()
             .Dictionary(1)
             .DictionaryValues(1, 2, 3)
             .Comparer(2)
             .PairArray(3, 1)
             .FirstPair(-4)
             .Ref(1)
             .Int(1)
             .End()
             .bytes,
         "a reference back to a map that contains it (object 1)", "MemberReference"},
        {"null instead of a pair",
         RecordBuilder()
             .Header()
             .Dictionary(1)
             .DictionaryValues(1, 2, 3)
             .Comparer(2)
             .PairArray(3, 1)
             .Null()
             .End()
             .bytes,
         "a map entry that is not a key/value pair", "ObjectNull"},
        {"key twice in a map",
         RecordBuilder()
             .Header()
             .Dictionary(1)
             .DictionaryValues(2, 2, 3)
             .Comparer(2)
             .PairArray(3, 2)
             .FirstPair(-4)
             .String(5, "a")
             .Int(1)
             .PairWithId(-6, -4)
             .Ref(5)
             .Int(2)
             .End()
             .bytes,
         "the key \"a\" appears twice in the same map", "ClassWithId"},
        {"100,000 records nested inside each other", DeepInlineRecords(),
         "records are nested inside each other more than 32 levels deep", "ClassWithId"},
        {"references expanding to 2^40 values", ExpandingReferences(), "a second use of object 140",
         "MemberReference"},
        {"a map used twice",
         RecordBuilder()
             .Header()
             .Dictionary(1)
             .DictionaryValues(2, 2, 3)
             .Comparer(2)
             .PairArray(3, 2)
             .FirstPair(-4)
             .String(5, "a")
             .Ref(10)
             .PairWithId(-6, -4)
             .String(7, "b")
             .Ref(10)
             .DictionaryWithId(10, 1)
             .DictionaryValues(1, 2, 11)
             .PairArray(11, 1)
             .PairWithId(-12, -4)
             .Ref(5)
             .Int(1)
             .End()
             .bytes,
         "a second use of object 10 (an object of class", "MemberReference"},
        {"an object nothing uses", RecordBuilder().RootWithOnePair().Int(1).String(9, "cut off").End().bytes,
         "object 9: a string that nothing in the save uses", "BinaryObjectString"},
        {"200,000 ids chosen to collide", CollidingIds(), "the root object id 7 is not defined",
         "SerializationHeader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Map> result = Read(c.bytes);
        // An ASSERT, because the checks below read the error, which exists only when reading
        // failed. It ends the whole test, so later cases do not run after a file is wrongly
        // accepted.
        ASSERT_FALSE(result.Ok());
        EXPECT_THAT(result.GetError().message, HasSubstr(c.message));
        if (c.record != nullptr) {
            EXPECT_EQ(result.GetError().record, c.record);
            // The record type is held both in its own field and at the start of the message; this
            // keeps the two in agreement.
            EXPECT_THAT(result.GetError().message,
                        ::testing::StartsWith(std::string(c.record) + " record at offset "));
        }
        // Equality is allowed because an error may lie at the very end of the input. For the empty
        // input, 0 is the only offset that passes.
        EXPECT_LE(result.GetError().offset, c.bytes.size());
    }
}

// Untyped (SystemClassWithMembers) class `name` with `padding` empty-named members before `tail`,
// followed by its values: a null for each padding member, then `tailValues` as written.
void CrowdedClass(RecordBuilder& b, std::int32_t id, const std::string& name, int padding,
                  std::initializer_list<std::string_view> tail) {
    // The declared count includes the padding, so the class record itself is well formed: 3000
    // padding members and a tail of two declare 3002.
    b.U8(2).I32(id).Str(name).I32(padding + static_cast<std::int32_t>(tail.size()));
    // An empty name is a single length byte, so thousands of members stay cheap to write.
    for (int i = 0; i < padding; ++i)
        b.Str("");
    // The names the reader looks for come last, so a search by name would find them only after
    // passing all the padding.
    for (const std::string_view member : tail)
        b.Str(member);
    // Values follow the order of the names. The tail's values are left to the caller, who must
    // write exactly one for each tail name or the records after it are misread.
    for (int i = 0; i < padding; ++i)
        b.Null();
}

// The expected messages contain 3002 and 3001, which are this number plus the tail, so they must
// change along with it.
constexpr int kPadding = 3000;

// Many root entries share one dictionary whose only pair is of a pair class with thousands of members.
std::vector<std::uint8_t> SharedCrowdedPair() {
    // The number of root entries that lead to the one crowded pair.
    constexpr int kEntries = 50;
    RecordBuilder b;
    b.Header().Dictionary(1).DictionaryValues(kEntries, 2, 3).Comparer(2).PairArray(3, kEntries);
    for (int i = 0; i < kEntries; ++i) {
        // Only the first pair describes the ordinary pair class; the other 49, with ids -11 to
        // -59, refer to it. The crowded pair further down needs a description of its own.
        if (i == 0) {
            b.FirstPair(-10);
        } else {
            b.PairWithId(-10 - i, -10);
        }
        // Keys differ in both id and text, so neither a repeated id nor a repeated key can be the
        // error. The value points forward to dictionary 100.
        b.String(1000 + i, "entry" + std::to_string(i)).Ref(100);
    }
    // Reuses the root's description, so this dictionary is in order and only the pair inside its
    // array is not.
    b.DictionaryWithId(100, 1).DictionaryValues(1, 2, 101).PairArray(101, 1);
    CrowdedClass(b, -102, RecordBuilder::PairClass(), kPadding, {"key", "value"});
    // The two tail values, in the order key, value.
    b.String(103, "k").Null();
    return b.End().bytes;
}

// The root has the right class name and does have a KeyValuePairs member, but 3000 empty names
// stand before it. It must be refused for its member list, not read as an empty map because its
// pairs are null.
std::vector<std::uint8_t> CrowdedDictionaryRoot() {
    RecordBuilder b;
    b.Header();
    CrowdedClass(b, 1, RecordBuilder::DictionaryClass(), kPadding, {"KeyValuePairs"});
    b.Null();
    return b.End().bytes;
}

// The crowded object is not written inside the pair but after the dictionary's records, so it is
// reached through a reference. Its value would be a valid 5 if the extra members were ignored.
std::vector<std::uint8_t> CrowdedBoxedInt() {
    RecordBuilder b;
    b.RootWithOnePair().Ref(10);
    CrowdedClass(b, 10, "System.Int32", kPadding, {"m_value"});
    b.Int(5);
    return b.End().bytes;
}

// `bytes` with the first occurrence of `from` replaced by `to` of the same length, as a flipped bit does.
std::vector<std::uint8_t> Replaced(std::vector<std::uint8_t> bytes, std::string_view from,
                                   std::string_view to) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // An empty result marks a replacement that could not be made, which the test checks for. Equal
    // length matters because names carry a length prefix: a longer or shorter text would shift
    // what follows and damage more than the one name.
    if (at == bytes.end() || from.size() != to.size()) return {};
    std::copy(to.begin(), to.end(), at);
    return bytes;
}

// The root dictionary with the given HashSize and pairs member (or none), holding one pair "a" -> 1.
std::vector<std::uint8_t> RootWithHashSize(std::int32_t hashSize, bool comparer = true) {
    // With a hashSize of 3 and the comparer present, this gives the same bytes as ValidFile, so
    // the argument that differs is the only damage.
    RecordBuilder b;
    // Values follow the order of the described members: Version, Comparer, HashSize,
    // KeyValuePairs. DictionaryValues is not used here because it fixes HashSize at 3.
    b.Header().Dictionary(1).I32(1);
    if (comparer) {
        b.Ref(2);
    } else {
        b.Null();
    }
    // The comparer record is written even when the member is null. The expected error is still the
    // one about the member, not one about an object that nothing uses.
    b.I32(hashSize).Ref(3).Comparer(2).PairArray(3, 1).FirstPair(-4).String(5, "a").Int(1);
    return b.End().bytes;
}

// An empty dictionary described with three members, as the platform writes one never added to.
std::vector<std::uint8_t> EmptyRoot(std::int32_t hashSize) {
    // Written by hand because Dictionary always declares four members. Without KeyValuePairs, the
    // type bytes, the type details and the values each shrink to three entries.
    RecordBuilder b;
    b.Header().U8(4).I32(1).Str(RecordBuilder::DictionaryClass()).I32(3);
    b.Str("Version").Str("Comparer").Str("HashSize").U8(0).U8(3).U8(0);
    b.U8(8).Str(RecordBuilder::ComparerClass()).U8(8);
    // Version, Comparer and HashSize, with no reference to pairs after them. A hashSize of 0 has
    // to be accepted; any other contradicts the absence of pairs.
    b.I32(0).Ref(2).I32(hashSize).Comparer(2);
    return b.End().bytes;
}

TEST(Malformed, ClassRecordsMustBeExactlyTheFormats) {
    // A class is read only when its name and members are the ones the format gives it: a flipped bit in
    // "KeyValuePairs" used to read the dictionary as an empty map, and the next save wiped the file.
    const std::vector<std::uint8_t> valid = ValidFile();
    // Both undamaged forms must be readable first, otherwise the errors below could come from the
    // baseline and not from the damage.
    ASSERT_TRUE(Read(valid).Ok());
    ASSERT_TRUE(Read(EmptyRoot(0)).Ok());
    // Several search texts include a length byte to hit the right place: "Version" also occurs in
    // the assembly names, but only the member name is followed by 0x08, the length of "Comparer".
    // The texts with zero bytes need the sv suffix, as a plain literal would end at the first
    // zero, leaving the same "KeyValuePairs" on both sides and the file unchanged.
    const std::vector<Case> cases = {
        {"pairs member renamed", Replaced(valid, "KeyValuePairs", "KeyValuePairr"),
         "must have the members Version, Comparer, HashSize, KeyValuePairs in this order",
         "SystemClassWithMembersAndTypes"},
        {"version member renamed", Replaced(valid, "Version\x08", "Wersion\x08"),
         "must have the members Version, Comparer, HashSize, KeyValuePairs",
         "SystemClassWithMembersAndTypes"},
        {"dictionary class renamed", Replaced(valid, "Dictionary`2", "Dictionary`3"),
         "is not one a save holds", "SystemClassWithMembersAndTypes"},
        {"pair member renamed", Replaced(valid, "\x03key\x05value", "\x03kez\x05value"),
         "must have the members key, value in this order", "SystemClassWithMembersAndTypes"},
        {"comparer class renamed", Replaced(valid, "GenericEqualityComparer", "GenericEqualityComparar"),
         "declares its member Comparer with another type", "SystemClassWithMembersAndTypes"},
        {"pair array of another class",
         RecordBuilder()
             .Header()
             .Dictionary(1)
             .DictionaryValues(1, 2, 3)
             .Comparer(2)
             .U8(7)
             .I32(3)
             .U8(0)
             .I32(1)
             .I32(1)
             .U8(3)
             .Str("System.Version")
             .Null()
             .End()
             .bytes,
         "an array of \"System.Version\", which is not the key/value pair class", "BinaryArray"},
        {"version declared as a Single",
         Replaced(valid, "KeyValuePairs\x00\x03\x00\x03\x08"sv, "KeyValuePairs\x00\x03\x00\x03\x0b"sv),
         "declares its member Version with another type", "SystemClassWithMembersAndTypes"},
        {"pairs with a HashSize of 0", RootWithHashSize(0),
         "its HashSize is 0, but a dictionary with pairs has a positive one",
         "SystemClassWithMembersAndTypes"},
        {"negative HashSize", RootWithHashSize(-3), "its HashSize is -3", "SystemClassWithMembersAndTypes"},
        {"no pairs but a HashSize", EmptyRoot(3), "a dictionary without pairs has 0",
         "SystemClassWithMembersAndTypes"},
        {"no comparer", RootWithHashSize(3, false), "its Comparer member is not the string comparer",
         "SystemClassWithMembersAndTypes"},
        {"shared pair with 3002 members", SharedCrowdedPair(),
         "must have the members key, value in this order, not 3002 members", "SystemClassWithMembers"},
        {"root dictionary with 3001 members", CrowdedDictionaryRoot(),
         "must have the members Version, Comparer, HashSize, KeyValuePairs in this order, not 3001 members",
         "SystemClassWithMembers"},
        {"boxed Int32 with 3001 members", CrowdedBoxedInt(), "must have the members m_value in this order",
         "SystemClassWithMembers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a search text that no longer occurs would show up only as a confusing
        // mismatch with the error for an empty file.
        ASSERT_FALSE(c.bytes.empty()) << "the replaced text is not in the file";
        const Result<Map> result = Read(c.bytes);
        ASSERT_FALSE(result.Ok());
        EXPECT_THAT(result.GetError().message, HasSubstr(c.message));
        EXPECT_EQ(result.GetError().record, c.record);
    }
}

TEST(Malformed, ErrorOffsetPointsAtTheRecord) {
    // Left without its End, so its size is the offset at which the next record begins. The file
    // below has the same bytes up to there, followed by the bad reference.
    const std::vector<std::uint8_t> valid = RecordBuilder().RootWithOnePair().bytes;
    const Result<Map> result = Read(RecordBuilder().RootWithOnePair().Ref(99).End().bytes);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.GetError().offset, valid.size());
    // The colon after the number makes sure that the whole offset is compared: a longer number
    // that merely starts with the same digits does not match.
    EXPECT_THAT(result.GetError().message, HasSubstr("at offset " + std::to_string(valid.size()) + ":"));
}

TEST(Malformed, ForwardReferencesAreResolved) {
    // The value refers to a string defined after the dictionary that holds it.
    RecordBuilder b;
    // When the reader meets the reference, id 20 is still unknown, so it cannot report a missing
    // object until the rest of the file has been read.
    b.RootWithOnePair().Ref(20).String(20, "later").End();
    const Result<Map> result = Read(b.bytes);
    ASSERT_TRUE(result.Ok()) << result.GetError().message;
    // Stops the test before a missing key leads to a null pointer being dereferenced below.
    ASSERT_NE(result.Get().Find("a"), nullptr);
    EXPECT_EQ(*result.Get().Find("a")->AsString(), "later");
}

TEST(Malformed, HundredThousandNestedMapsAreRefused) {
    Map deep;
    // Builds from the innermost map outwards. Moving hands over the finished part, where a copy
    // would duplicate the whole chain at each level.
    for (int level = 0; level < 100000; ++level) {
        Map outer;
        outer.Set("inner", std::move(deep));
        deep = std::move(outer);
    }
    WriteOptions options;
    // Has to exceed the 100001 maps built above, so that the writer lets them through and the
    // refusal comes from the reader.
    options.maxDepth = 200000;
    const Result<std::vector<std::uint8_t>> bytes = Write(deep, options);
    ASSERT_TRUE(bytes.Ok()) << bytes.GetError().message;

    ReadLimits limits;
    // Raised to the exact size of the file, so that the input size cannot be the reason for the
    // refusal. The depth limit keeps its default, the 64 named in the message.
    limits.maxInputBytes = bytes.Get().size();
    const Result<Map> result = Read(bytes.Get(), limits);
    ASSERT_FALSE(result.Ok());
    EXPECT_THAT(result.GetError().message, HasSubstr("maps are nested more than 64 levels deep"));
    EXPECT_EQ(result.GetError().record, "ClassWithId");
}

TEST(Malformed, LimitsAreEnforced) {
    const std::vector<std::uint8_t> valid = ValidFile();
    ReadLimits small;
    // One byte below the size, the closest limit that still has to refuse the file.
    small.maxInputBytes = valid.size() - 1;
    Result<Map> result = Read(valid, small);
    ASSERT_FALSE(result.Ok());
    EXPECT_THAT(result.GetError().message,
                HasSubstr("more than the " + std::to_string(valid.size() - 1) + " accepted"));

    ReadLimits flat;
    // The root counts as the first level, so even an empty map inside it is on the second and one
    // too many.
    flat.maxDepth = 1;
    Map nested;
    nested.Set("child", Map());
    WriteOptions options;
    result = Read(Write(nested, options).Get(), flat);
    ASSERT_FALSE(result.Ok());
    EXPECT_THAT(result.GetError().message, HasSubstr("nested more than 1 levels deep"));
}

// A save with every kind of value, to damage below.
std::vector<std::uint8_t> SampleSave() {
    // Mixes vectors, nested maps, an empty map, a string, a boolean, a float, an integer and a
    // default Value, so that the damage below falls on differing kinds of records.
    Map transform;
    transform.Set("position", Vector3Record{1, 2, 3});
    transform.Set("rotation", Vector3Record{0, 90, 0});
    Map entity;
    entity.Set("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject", std::move(transform));
    entity.Set("flags", Map());
    Map root;
    root.Set("door", std::move(entity));
    root.Set("name", "gate");
    root.Set("open", true);
    root.Set("speed", 2.5f);
    root.Set("nothing", Value());
    root.Set("currentSceneBuildIndex", 1);
    // Takes the result without checking it; the truncation test then asserts that the full save
    // can be read.
    return Write(root).Get();
}

TEST(Malformed, EveryTruncationIsAnError) {
    const std::vector<std::uint8_t> full = SampleSave();
    ASSERT_TRUE(Read(full).Ok());
    // Stops one short of the full length, which is valid. The longest prefix lacks only the last
    // byte and must still be refused, and length 0 covers the empty input.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const Result<Map> result = Read(std::span(full.data(), length));
        ASSERT_FALSE(result.Ok()) << "prefix of " << length << " bytes";
        // Compared with the length of the prefix, not of the full save: the reader must not report
        // a place beyond the bytes it was given.
        EXPECT_LE(result.GetError().offset, length);
    }
}

TEST(Malformed, EveryDamagedByteIsReadOrRefused) {
    // Not a proof of safety (that is the fuzzer's job), but every byte of a real save, changed, must come
    // back as a tree or an error, with the error inside the file.
    const std::vector<std::uint8_t> full = SampleSave();
    for (std::size_t at = 0; at < full.size(); ++at) {
        // The last change is the next higher value, where 0xFF wraps round to 0x00. A change may
        // equal the byte already there; the file is then intact and is simply read, which this
        // test accepts.
        for (const std::uint8_t change :
             {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(full[at] + 1)}) {
            // A fresh copy each time, so that a file never differs from the sample in more than
            // one byte.
            std::vector<std::uint8_t> damaged = full;
            damaged[at] = change;
            const Result<Map> result = Read(damaged);
            // Either outcome is fine, since a changed byte inside a string or a number can still
            // give a valid save. Only an error has an offset to check.
            if (!result.Ok()) {
                EXPECT_LE(result.GetError().offset, damaged.size());
            }
        }
    }
}

}  // namespace
}  // namespace ironpaw::nrbf
