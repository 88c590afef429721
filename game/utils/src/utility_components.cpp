/*
 * Small components that scenes and event lists drive through their registered operations or
 * through activation and update. Most pass straight through to one engine call and keep no state.
 * RandonUIPanel is the exception: activation hides its panels, then draws one to show and keeps
 * the drawn index in randomValue.
 */
#include "game/utils/utility_components.h"

#include "app/application.h"
#ifdef IRONPAW_HAS_INPUT
#include "input/input.h"
#endif

using namespace ironpaw;

namespace KRTOOLS::Utils::MiniComponents {
void ExitGame::Exit() {
    Application::Quit();
}
}  // namespace KRTOOLS::Utils::MiniComponents

namespace KRTOOLS::Utils::MiniComponents::Misc {
void TimeScaleChanger::SetTimeScale(float value) {
    // Time can be slowed or stopped but not sped up: 1.5 becomes 1, and -0.5 becomes 0.
    GetWorld().Time().timeScale = Mathf::Clamp(value, 0.0f, 1.0f);
}
}  // namespace KRTOOLS::Utils::MiniComponents::Misc

void OpenURL::LoadURL(const std::string& url) {
    Application::OpenURL(url);
}

// In a build without the input module the body is empty and the component does nothing.
void Quit::OnUpdate() {
#ifdef IRONPAW_HAS_INPUT
    if (Input::Of(GetWorld()).GetKeyDown(KeyCode::Escape)) Application::Quit();
#endif
}

void RandonUIPanel::OnActivate() {
    for (auto& panel : RandomUIPanels)
        if (SceneObject* p = panel.Get()) p->SetActive(false);
    SetActiveRandomUIPanel();
}

// Hides nothing itself; OnActivate clears the panels first. Called on its own, it adds the drawn
// panel to those already showing.
void RandonUIPanel::SetActiveRandomUIPanel() {
    // Without panels there is nothing to show: the draw is skipped rather than made from an empty range.
    if (RandomUIPanels.empty()) return;
    randomValue = Random::Range(0, static_cast<int>(RandomUIPanels.size()));
    if (SceneObject* p = RandomUIPanels[randomValue].Get()) p->SetActive(true);
}

void TransformScaleData::SetUniformScale(float scale) {
    Object().SetLocalScale({scale, scale, scale});
}

IRONPAW_REFLECT(KRTOOLS::Utils::MiniComponents::ExitGame, "KRTOOLS.Utils.MiniComponents.ExitGame")
    .Op("Exit", &KRTOOLS::Utils::MiniComponents::ExitGame::Exit);
IRONPAW_REFLECT(KRTOOLS::Utils::MiniComponents::Misc::TimeScaleChanger,
                "KRTOOLS.Utils.MiniComponents.Misc.TimeScaleChanger")
    .Op("SetTimeScale", &KRTOOLS::Utils::MiniComponents::Misc::TimeScaleChanger::SetTimeScale);
IRONPAW_REFLECT(OpenURL, "OpenURL").Op("LoadURL", &OpenURL::LoadURL);
IRONPAW_REFLECT(Quit, "Quit");
IRONPAW_REFLECT(RandonUIPanel, "RandonUIPanel")
    .Field("RandomUIPanels", &RandonUIPanel::RandomUIPanels)
    .Op("SetActiveRandomUIPanel", &RandonUIPanel::SetActiveRandomUIPanel);
IRONPAW_REFLECT(TransformScaleData, "TransformScaleData")
    .Op("SetUniformScale", &TransformScaleData::SetUniformScale);
IRONPAW_REFLECT(StringSO, "StringSO").Field("value", &StringSO::value);
