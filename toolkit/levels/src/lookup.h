#pragma once
// Finding services of libraries above this one by their registered type name.

#include <string>

#include "runtime/runtime.h"

namespace KRTOOLS::LevelManagement::detail {

/// The first component, on an active object of the loaded scenes (or kept across loads), whose
/// registered type is or derives from the type registered as `typeName`; nullptr when that type is
/// not registered or no such component exists.
ironpaw::Component* FindFirstByTypeName(const std::string& typeName);

/// Calls the no-argument operation `op` of the first `typeName` instance, as a singleton lookup
/// would: logs "There is No Instance Available of type: {typeName} !" when there is none.
/// Returns false when nothing was called.
bool CallServiceOperation(const std::string& typeName, const std::string& op);

}  // namespace KRTOOLS::LevelManagement::detail
