#pragma once
/// `AssetRecord`: authored data shared by every component that references it, for the whole run.
/// Changes made at run time last until the program ends and are not stored.

#include <string>

#include "runtime/object.h"

namespace ironpaw {

class AssetRecord : public EngineObject {
public:
    /// The file it was loaded from, relative to the asset root ("" for records made in code).
    const std::string& AssetPath() const { return assetPath_; }

private:
    friend class AssetDatabase;
    std::string assetPath_;
};

}  // namespace ironpaw
