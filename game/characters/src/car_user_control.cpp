/*
 * Turns the player's input axes and brake button into throttle, steering and brake on a
 * RaycastVehicle each frame while canControl is set.
 */
#include <cmath>

#include "game/characters/characters.h"
#include "input/input.h"
#include "physics/vehicle.h"

using namespace ironpaw;

namespace Game {

void CarUserControl::OnCreate() {
    if (!vehicle) vehicle = Ref<RaycastVehicle>(Object().GetComponent<RaycastVehicle>());
}

void CarUserControl::OnUpdate() {
    RaycastVehicle* car = vehicle.Get();
    if (!canControl || !car) return;
    const Input& input = Input::Of(GetWorld());
    const float throttle = input.GetAxis("Vertical");
    car->SetThrottle(throttle);
    car->SetSteering(input.GetAxis("Horizontal"));
    const bool braking = input.GetButton(brakeButton);
    // The button brakes fully; otherwise a throttle within 0.05 of zero applies idleBrake, so 0.03
    // is braked and -0.4 is not.
    car->SetBrake(braking ? 1.0f : std::fabs(throttle) < 0.05f ? idleBrake : 0.0f);
}

}  // namespace Game

IRONPAW_REFLECT(Game::CarUserControl, "Game.CarUserControl")
    .Field("canControl", &Game::CarUserControl::canControl)
    .Field("brakeButton", &Game::CarUserControl::brakeButton)
    .Field("idleBrake", &Game::CarUserControl::idleBrake)
    .Field("vehicle", &Game::CarUserControl::vehicle);
