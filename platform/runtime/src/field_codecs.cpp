/*
 * Turns authored nodes into typed values: numbers, texts, enums, structs, layers, tags, colours
 * and the arguments of event calls. Loaders report bad input to the LoadContext at the offending
 * node instead of throwing, so one load can collect several errors. LoadStruct drives the nesting:
 * it finds each authored key among the registered fields and runs that field's own loader.
 * MakeArgumentLoader returns similar checks as a closure for one operation argument, with messages
 * that name the operation.
 */
#include "runtime/field_codecs.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "runtime/log.h"
#include "runtime/reflection.h"

namespace ironpaw {

namespace {

/// What an author actually wrote, for "expected X, got Y" messages.
std::string Got(const DataNode& n) {
    switch (n.kind) {
        case DataNode::Kind::Null:
            return ", got nothing";
        case DataNode::Kind::Sequence:
            return ", got a list";
        case DataNode::Kind::Map:
            return ", got a map";
        case DataNode::Kind::Scalar:
            break;
    }
    // Long values are cut to 40 bytes to keep the message readable.
    std::string text = n.scalar.size() > 40 ? n.scalar.substr(0, 40) + "..." : n.scalar;
    // Quoted text is named as text, so that for "12" where an integer is expected the author sees
    // that the quotes are the problem.
    return n.quoted ? ", got the text \"" + text + "\"" : ", got '" + text + "'";
}

std::string Shown(const DataNode& n) {
    return n.scalar.size() > 40 ? n.scalar.substr(0, 40) + "..." : n.scalar;
}

/// An integer as written, whatever its size: digits after an optional sign, or a hex mask.
bool IsWholeNumberText(const DataNode& n) {
    // Judges the spelling only, so 99999999999999999999 passes although AsInteger cannot hold it.
    // That lets callers say "out of range" instead of "not an integer". Quoting is not looked at
    // here; callers test it themselves.
    if (!n.IsScalar() || n.scalar.empty()) return false;
    std::string_view s = n.scalar;
    if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
    const char* digits = "0123456789";
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        digits = "0123456789abcdefABCDEF";
    }
    return !s.empty() && s.find_first_not_of(digits) == std::string_view::npos;
}

/// A number written out of range is named as such; anything else is not a number.
void ReportBadNumber(const DataNode& n, const std::string& expected, double largest, LoadContext& ctx) {
    // At least one digit is required, because "-" or "e" consist of allowed characters without
    // being numbers.
    const bool numeric = n.IsScalar() && !n.quoted && !n.scalar.empty() &&
                         n.scalar.find_first_not_of("0123456789+-.eE") == std::string::npos &&
                         n.scalar.find_first_of("0123456789") != std::string::npos;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would be taken for
    // its own.
    errno = 0;
    // The comma runs strtod before errno is read. `end` is read only after strtod has set it,
    // since the tests before it cut the condition short. For 1e400, AsNumber gives nothing and
    // strtod reports ERANGE, so it is named as out of range.
    if (numeric && !n.AsNumber().has_value() && (std::strtod(n.scalar.c_str(), &end), errno == ERANGE) &&
        *end == '\0') {
        ctx.Error(n, "the number " + Shown(n) + " is out of range");
        return;
    }
    // The number fits a double but not the caller's limit: 1e39 for a float is refused with "at
    // most 3.40282e+38 in size".
    if (auto v = n.AsNumber(); v && std::fabs(*v) > largest) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", largest);
        ctx.Error(n, "the number " + Shown(n) + " is out of range (at most " + limit + " in size)");
        return;
    }
    ctx.Error(n, expected + Got(n));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unregistered type has no name of its own here, so the compiler's name for it is shown.
std::string TypeLabel(const TypeRegistry& registry, std::type_index type) {
    const TypeInfo* info = registry.Find(type);
    return info ? info->name : std::string(type.name());
}

}  // namespace

namespace codec {

bool LoadInt(const DataNode& n, long long& out, LoadContext& ctx) {
    return LoadIntInRange(n, out, LLONG_MIN, LLONG_MAX, ctx);
}

// With a range of 0 to 255, 300 is out of range, and so is a whole number too long for long long,
// while 1.5 is "expected an integer". `out` is written only on success.
bool LoadIntInRange(const DataNode& n, long long& out, long long lowest, long long highest,
                    LoadContext& ctx) {
    auto v = n.AsInteger();
    if (v && *v >= lowest && *v <= highest) {
        out = *v;
        return true;
    }
    if (v || (!n.quoted && IsWholeNumberText(n)))
        ctx.Error(n, "the integer " + Shown(n) + " is out of range (" + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ")");
    else
        ctx.Error(n, "expected an integer" + Got(n));
    return false;
}

// `largest` limits the magnitude on both sides of zero, so a caller that narrows the result to
// float can refuse what would not fit.
bool LoadFloat(const DataNode& n, double& out, LoadContext& ctx, double largest) {
    if (auto v = n.AsNumber(); v && std::fabs(*v) <= largest) {
        out = *v;
        return true;
    }
    ReportBadNumber(n, "expected a number", largest, ctx);
    return false;
}

bool LoadBool(const DataNode& n, bool& out, LoadContext& ctx) {
    if (auto v = n.AsBool()) {
        out = *v;
        return true;
    }
    ctx.Error(n, "expected true or false" + Got(n));
    return false;
}

// Plain scalars count as text too: an unquoted 12 gives "12". An unquoted empty value or null is
// not a scalar and is refused; empty quotes give an empty text.
bool LoadString(const DataNode& n, std::string& out, LoadContext& ctx) {
    if (n.IsScalar()) {
        out = n.scalar;
        return true;
    }
    ctx.Error(n, "expected a text" + Got(n));
    return false;
}

// `out` must have room for maxCount floats. Good items are written even when another one fails, so
// after false `out` may be partly filled; `count` is set once the length is right.
bool LoadFloats(const DataNode& n, float* out, int minCount, int maxCount, int& count, LoadContext& ctx) {
    std::string wanted = minCount == maxCount ? std::to_string(minCount)
                                              : std::to_string(minCount) + " to " + std::to_string(maxCount);
    // -1 stands for "not a list" and fails the length test below, which then describes what was
    // written instead of a length.
    int size = n.IsSequence() ? static_cast<int>(n.items.size()) : -1;
    if (size < minCount || size > maxCount) {
        std::string got = size >= 0 ? ", got " + std::to_string(size) : Got(n);
        ctx.Error(n, "expected a list of " + wanted + " numbers" + got);
        return false;
    }
    bool ok = true;
    constexpr double largest = std::numeric_limits<float>::max();
    for (int i = 0; i < size; ++i) {
        auto v = n.items[i].AsNumber();
        if (!v || std::fabs(*v) > largest) {
            ReportBadNumber(n.items[i], "expected a number", largest, ctx);
            ok = false;
            continue;
        }
        out[i] = static_cast<float>(*v);
    }
    count = size;
    return ok;
}

// Names must match exactly, including case, and a value's number is not accepted in place of its
// name. The error lists the names that would be.
bool LoadEnum(const DataNode& n, std::type_index type, int& out, LoadContext& ctx) {
    const EnumInfo* info = TypeRegistry::Instance().FindEnum(type);
    if (!info) {
        ctx.Error(n, std::string("the enum type ") + type.name() + " is not registered");
        return false;
    }
    if (n.IsScalar()) {
        for (auto& [name, value] : info->values) {
            if (name == n.scalar) {
                out = value;
                return true;
            }
        }
    }
    std::string names;
    for (auto& [name, value] : info->values)
        names += (names.empty() ? "" : ", ") + name;
    ctx.Error(n, "expected a value of " + info->name + " (" + names + ")" + Got(n));
    return false;
}

const TypeInfo* RequireType(std::type_index type, const DataNode& at, LoadContext& ctx) {
    const TypeInfo* info = TypeRegistry::Instance().Find(type);
    if (!info) ctx.Error(at, std::string("the type ") + type.name() + " is not registered");
    return info;
}

// `self` must point to an object of exactly the type given, since nothing can check a void
// pointer. Fields that the map does not mention keep their values, and an unknown key is reported
// without stopping the rest.
void LoadStruct(const DataNode& n, std::type_index type, void* self, LoadContext& ctx) {
    const TypeInfo* info = RequireType(type, n, ctx);
    if (!info || n.IsNull()) return;  // nothing authored: the defaults stay
    if (!n.IsMap()) {
        ctx.Error(n, "expected a map of the fields of " + info->name + Got(n));
        return;
    }
    for (auto& [key, value] : n.entries) {
        const FieldInfo* field = info->FindField(key);
        // Pushed before the field is checked, so that the error about an unknown one carries its
        // name as well.
        ctx.PushField(key);
        // Plain structs have no dynamic cast: a field of a registered base struct is reached
        // through the same address, which holds for the single, non-virtual bases structs use.
        if (field)
            field->load(self, value, ctx);
        else
            ctx.Error(value, "unknown field of " + info->name);
        ctx.PopField();
    }
}

// Both pointers must be objects of `type`. An unregistered type is logged and dst stays as it was.
void CopyStruct(std::type_index type, void* dst, const void* src, const CopyContext& ctx) {
    const TypeInfo* info = TypeRegistry::Instance().Find(type);
    if (!info) {
        Log::Error(std::string("Cannot copy an unregistered struct type ") + type.name());
        return;
    }
    // Plain members first, then the registered fields again so that references get remapped.
    if (info->assign) info->assign(dst, src);
    // Must come after the assignment, which would otherwise overwrite the remapped references with
    // the source's own.
    for (auto& [declaring, field] : info->AllFields())
        field->copy(dst, src, ctx);
}

bool LoadLayer(const DataNode& n, int& out, LoadContext& ctx) {
    const TagsAndLayers& table = ctx.Layers();
    // A plain integer is always an index, so a layer whose name is a number can only be reached in
    // quotes, which send it to the name lookup.
    if (auto index = n.AsInteger(); index && !n.quoted) {
        if (*index < 0 || *index >= TagsAndLayers::kLayerCount) {
            ctx.Error(n, "a layer is 0 to 31" + Got(n));
            return false;
        }
        out = static_cast<int>(*index);
        return true;
    }
    // Anything but a scalar becomes -1 and shares the error path of an unknown name.
    int layer = n.IsScalar() ? table.NameToLayer(n.scalar) : -1;
    if (layer < 0) {
        ctx.Error(n, (n.IsScalar() ? "unknown layer '" + n.scalar + "'" : "expected a layer" + Got(n)) +
                         " (layers: " + table.LayerNames() + ")");
        return false;
    }
    out = layer;
    return true;
}

// The tag must be in the context's table; the error lists the known tags.
bool LoadTag(const DataNode& n, std::string& out, LoadContext& ctx) {
    const TagsAndLayers& table = ctx.Layers();
    if (!n.IsScalar() || !table.IsTag(n.scalar)) {
        ctx.Error(n, (n.IsScalar() ? "unknown tag '" + n.scalar + "'" : "expected a tag" + Got(n)) +
                         " (tags: " + table.TagNames() + ")");
        return false;
    }
    out = n.scalar;
    return true;
}

// Takes a keyword, a bit mask or a list of layers. A bare number is a mask, not a layer: 5 is
// binary 101 and selects layers 0 and 2, while [5] selects layer 5, which is the value 32.
bool LoadLayerMask(const DataNode& n, LayerMask& out, LoadContext& ctx) {
    if (n.IsScalar() && !n.quoted) {
        if (n.scalar == "Everything" || n.scalar == "Nothing") {
            out = n.scalar == "Everything" ? LayerMask::Everything() : LayerMask::Nothing();
            return true;
        }
        // Text that is no integer falls through to the error below, which names all the accepted
        // forms. Integers must fit 32 bits without a sign, or the cast would drop bits.
        if (n.AsInteger()) {
            long long bits = 0;
            if (!LoadIntInRange(n, bits, 0, UINT32_MAX, ctx)) return false;
            out.value = static_cast<uint32_t>(bits);
            return true;
        }
    }
    if (!n.IsSequence()) {
        ctx.Error(n,
                  "expected a list of layers ([Enemy, Ground]), Everything, Nothing or a bit mask" + Got(n));
        return false;
    }
    // Collected in a local so that one bad layer leaves `out` untouched, while the remaining items
    // are still checked. An empty list gives Nothing.
    LayerMask mask = LayerMask::Nothing();
    bool ok = true;
    for (const DataNode& item : n.items) {
        int layer = 0;
        if (LoadLayer(item, layer, ctx))
            mask.value |= 1u << layer;
        else
            ok = false;
    }
    if (ok) out = mask;
    return ok;
}

}  // namespace codec

void FieldCodec<Color>::Load(const DataNode& n, Color& out, LoadContext& ctx) {
    // Quoting is not tested, because an unquoted # starts a YAML comment: such a colour has to be
    // quoted to arrive here at all.
    if (n.IsScalar() && !n.scalar.empty() && n.scalar[0] == '#') {
        const std::string& s = n.scalar;
        if (s.size() == 7 || s.size() == 9) {
            // Alpha starts at 1, so the six-digit form is opaque.
            float channels[4] = {1, 1, 1, 1};
            bool ok = true;
            // Takes two digits per channel after the '#': three rounds for 7 characters, four for
            // 9. "#FF8000" gives 255/255 = 1, 128/255 = about 0.502, and 0.
            for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
                if (hi < 0 || lo < 0) ok = false;
                channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            // A channel with a bad digit was computed from -1, so the whole result is dropped and
            // the error below is reported.
            if (ok) {
                out = Color(channels[0], channels[1], channels[2], channels[3]);
                return;
            }
        }
        ctx.Error(n, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"" + Got(n));
        return;
    }
    if (n.IsSequence()) {
        // A local buffer, because LoadFloats may fill part of it before failing. List values are
        // used as written, with no clamping to 0 to 1.
        float f[4] = {1, 1, 1, 1};
        int count = 0;
        if (codec::LoadFloats(n, f, 3, 4, count, ctx))
            out = Color(f[0], f[1], f[2], count == 4 ? f[3] : 1.0f);
        return;
    }
    ctx.Error(n, "expected a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\"" + Got(n));
}

namespace detail {

// `kind` decides which type the Value ends up holding. `adapt` may be null and is used only for
// components, `recordType` only for records. The closure keeps its own copy of the operation's
// name for messages.
std::function<bool(const DataNode&, Value&, LoadContext&)> MakeArgumentLoader(
    ArgKind kind, const std::string& opName, EngineObject* (*adapt)(EngineObject*),
    std::type_index recordType) {
    return [kind, name = opName, adapt, recordType](const DataNode& n, Value& out, LoadContext& ctx) -> bool {
        const std::string who = "operation '" + name + "'";
        switch (kind) {
            case ArgKind::None:
                ctx.Error(n, who + " takes no argument");
                return false;
            case ArgKind::Int: {
                auto v = n.AsInteger();
                // Checked on the long long before narrowing: 3000000000 reads well but would not
                // survive the cast to int.
                if (!v || *v < INT_MIN || *v > INT_MAX) {
                    if (v || (!n.quoted && IsWholeNumberText(n)))
                        ctx.Error(n, who + " takes an integer of " + std::to_string(INT_MIN) + " to " +
                                         std::to_string(INT_MAX) + ", got " + Shown(n));
                    else
                        ctx.Error(n, who + " takes an integer" + Got(n));
                    return false;
                }
                out = static_cast<int>(*v);
                return true;
            }
            case ArgKind::Float: {
                auto v = n.AsNumber();
                if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) {
                    ReportBadNumber(n, who + " takes a number", std::numeric_limits<float>::max(), ctx);
                    return false;
                }
                out = static_cast<float>(*v);
                return true;
            }
            case ArgKind::Bool: {
                auto v = n.AsBool();
                if (!v) {
                    ctx.Error(n, who + " takes true or false" + Got(n));
                    return false;
                }
                out = *v;
                return true;
            }
            case ArgKind::String:
                if (!n.IsScalar()) {
                    ctx.Error(n, who + " takes a text" + Got(n));
                    return false;
                }
                out = n.scalar;
                return true;
            case ArgKind::Object:
            case ArgKind::Component: {
                // Null is a valid argument and passes an empty reference; the record case below
                // treats it alike.
                if (n.IsNull()) {
                    out = Ref<EngineObject>();
                    return true;
                }
                // Quoted text is refused, so a string is not mistaken for an object's id.
                if (!(n.IsMap() || (n.IsScalar() && !n.quoted))) {
                    ctx.Error(n, who + " takes a reference {ref: id}" + Got(n));
                    return false;
                }
                EngineObject* target = ctx.ResolveReference(n);
                if (!target) return false;  // reported by the context
                // The reference may name something related to what the operation needs. An object
                // argument goes through ObjectOfReference, a component argument through `adapt` if
                // there is one; a null result means that nothing there fits.
                EngineObject* adapted = kind == ArgKind::Object ? ObjectOfReference(target)
                                        : adapt                 ? adapt(target)
                                                                : target;
                if (!adapted) {
                    ctx.Error(n, kind == ArgKind::Component
                                     ? who + " takes a component the referenced object does not have"
                                     : who + " takes a scene object");
                    return false;
                }
                out = Ref<EngineObject>(adapted);
                return true;
            }
            case ArgKind::Record: {
                if (n.IsNull()) {
                    // A typed null pointer, so that the Value still holds a record pointer.
                    out = std::shared_ptr<AssetRecord>();
                    return true;
                }
                // Looked up when an argument is loaded, not when the loader is made, so the record
                // type may be registered in between.
                const TypeInfo* expected = TypeRegistry::Instance().Find(recordType);
                if (!expected) {
                    ctx.Error(n, who + " takes a record of an unregistered type " +
                                     TypeLabel(TypeRegistry::Instance(), recordType));
                    return false;
                }
                if (!n.IsScalar()) {
                    ctx.Error(n, who + " takes the path of a " + expected->name + " record" + Got(n));
                    return false;
                }
                auto record = ctx.LoadRecord(n, *expected);
                if (!record) return false;  // reported by the context
                out = std::move(record);
                return true;
            }
            // Such a value can only come from the event at run time, so any authored one is
            // refused.
            case ArgKind::Typed:
                ctx.Error(n, who + " takes the value its event list passes; it cannot have an 'arg'");
                return false;
            case ArgKind::Several:
                break;  // a parameter is never "several"
        }
        return false;
    };
}

}  // namespace detail

}  // namespace ironpaw
