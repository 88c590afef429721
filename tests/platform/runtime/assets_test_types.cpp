/*
 * Registers the fixture types under dotted text names, so that authored files can name a type and
 * reach its members by string. The chained calls tie a text name to a member pointer. Members left
 * out of a chain, such as the results that Door's operations leave in opened, lastScore or linked,
 * are plain C++ state that a test reads after the operation ran.
 */
#include "assets_test_types.h"

namespace assets_test {

IRONPAW_REFLECT(Level, "test.assets.Level")
    .Field("number", &Level::number)
    .Field("scores", &Level::scores)
    .Field("body", &Level::body)
    .Field("next", &Level::next);
IRONPAW_REFLECT(Other, "test.assets.Other");
IRONPAW_REFLECT_ENUM(Mode, "test.assets.Mode", {{"Walk", Mode::Walk}, {"Run", Mode::Run}});
IRONPAW_REFLECT(Waypoint, "test.assets.Waypoint").Field("at", &Waypoint::at).Field("wait", &Waypoint::wait);
// A Probe has nothing to author: what it observes goes to the statics of ProbeLog, which outlive
// its instances.
IRONPAW_REFLECT(Probe, "test.assets.Probe");
IRONPAW_REFLECT(Door, "test.assets.Door")
    .Field("openAngle", &Door::openAngle)
    .Field("locked", &Door::locked)
    .Field("mode", &Door::mode)
    .Field("tint", &Door::tint)
    .Field("label", &Door::label)
    .Field("mask", &Door::mask)
    .Field("facing", &Door::facing)
    .Field("target", &Door::target)
    .Field("partner", &Door::partner)
    .Field("level", &Door::level)
    .Field("spawn", &Door::spawn)
    .Field("path", &Door::path)
    .Field("onOpen", &Door::onOpen)
    .Field("onCount", &Door::onCount)
    .Op("Open", &Door::Open)
    .Op("SetLocked", &Door::SetLocked)
    .Op("AddScore", &Door::AddScore)
    .Op("Greet", &Door::Greet)
    .Op("Link", &Door::Link)
    .Op("UseLevel", &Door::UseLevel);
IRONPAW_REFLECT(Lamp, "test.assets.Lamp").Op("Open", &Lamp::Open);

// The integer widths differ so that one value can fit one field and overflow another: 256 fits
// count but not the 8-bit level, and 4294967296 fits big but not the 32-bit flags.
IRONPAW_REFLECT(Gauge, "test.assets.Gauge")
    .Field("count", &Gauge::count)
    .Field("level", &Gauge::level)
    .Field("flags", &Gauge::flags)
    .Field("big", &Gauge::big)
    .Field("ratio", &Gauge::ratio)
    .Field("precise", &Gauge::precise)
    .Field("at", &Gauge::at)
    .Field("cell", &Gauge::cell)
    .Field("mask", &Gauge::mask);

}  // namespace assets_test
