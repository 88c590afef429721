#pragma once
/// The engine core in one include: math, log, random, objects, components, the world and its
/// clock, sequences, event lists, reflection, authored assets and the scene manager.
///
/// Start here: a `World` owns scenes of `SceneObject`s carrying `Component`s; `World::Tick` runs a
/// frame (hook order in component.h). Types register with `IRONPAW_REFLECT` (reflection.h) so that
/// authored files (assets.h) can create them, set their fields and bind their event lists.

#include "runtime/app_lifecycle.h"
#include "runtime/assets.h"
#include "runtime/async_operation.h"
#include "runtime/clock.h"
#include "runtime/component.h"
#include "runtime/engine_settings.h"
#include "runtime/event_list.h"
#include "runtime/log.h"
#include "runtime/math.h"
#include "runtime/random.h"
#include "runtime/reflection.h"
#include "runtime/scene_manager.h"
#include "runtime/scene_object.h"
#include "runtime/sequence.h"
#include "runtime/tags_and_layers.h"
#include "runtime/template_of.h"
#include "runtime/world.h"
