#pragma once
/// Frame time, fixed step and time scale of a world.
///
/// "Real" time is the sum of unscaled frame times handed to `World::Tick`: the window measures it,
/// a headless run uses a fixed frame time, so a seeded headless run replays exactly.

namespace ironpaw {

struct Clock {
    /// Scaled seconds of this frame (0 while paused); inside a fixed step, the fixed step.
    float deltaTime = 0;
    /// Real seconds of this frame.
    float unscaledDeltaTime = 0;
    /// Seconds of one physics step. [Limit: > 0]
    float fixedDeltaTime = 0.02f;
    /// A frame longer than this (real seconds) is cut, so a hitch does not run a burst of steps.
    float maximumDeltaTime = 1.0f / 3.0f;
    /// Multiplies scaled time; 0 pauses. [Limit: >= 0]
    float timeScale = 1;
    /// Scaled seconds since start-up.
    double time = 0;
    double fixedTime = 0;
    /// Real seconds since start-up.
    double realtimeSinceStartup = 0;
    double unscaledTime = 0;
    long frameCount = 0;
    /// Frames per second the window aims at; -1: as fast as it can.
    int targetFrameRate = -1;
    bool inFixedStep = false;
    /// Unused part of the scaled time not yet spent on fixed steps.
    double fixedAccumulator = 0;
};

}  // namespace ironpaw
