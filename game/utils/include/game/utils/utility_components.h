#pragma once
// Small components that authored event lists and scenes call directly.

#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace KRTOOLS::Utils::MiniComponents {
/// Quits the application.
class ExitGame : public ironpaw::Component {
public:
    void Exit();
};
}  // namespace KRTOOLS::Utils::MiniComponents

namespace KRTOOLS::Utils::MiniComponents::Misc {
/// Sets the global time scale, limited to 0..1.
class TimeScaleChanger : public ironpaw::Component {
public:
    void SetTimeScale(float value);
};
}  // namespace KRTOOLS::Utils::MiniComponents::Misc

/// Opens a web address in the browser (only http and https addresses).
class OpenURL : public ironpaw::Component {
public:
    void LoadURL(const std::string& url);
};

/// Quits when the Escape key goes down.
class Quit : public ironpaw::Component {
public:
    void OnUpdate() override;
};

/// Shows one of several panels at random on every activation.
class RandonUIPanel : public ironpaw::Component {
public:
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> RandomUIPanels;
    int randomValue = 0;
    void OnActivate() override;
    void SetActiveRandomUIPanel();
};

class TransformScaleData : public ironpaw::Component {
public:
    void SetUniformScale(float scale);
};

/// A shared, authored text.
class StringSO : public ironpaw::AssetRecord {
public:
    std::string value;
};
