// Modulation routes and smoothing of one parameter, and the ramp with which
// modules follow a value through a block.
#pragma once

#include <array>
#include <cstdint>

namespace nightjar {

class Module;

inline constexpr int kRoutesPerParameter = 10;

struct ModulationRoute {
  Module* source = nullptr;  // null: the route is free
  std::int32_t sourceAddress = -1;
  float amount = 0.0f;
};

struct ControlResolution {
  std::int32_t count;  // sub-blocks to evaluate the parameter in
  std::int32_t step;   // frames per sub-block
};

struct ParameterSlot {
  // Sum of the routes' control signals at `position` of the current block,
  // plus the smoothing deviation when asked.
  float modulationAt(std::int32_t position, bool withSmoothing) const;
  ControlResolution finestControl(std::int32_t frames) const;
  // Takes the first free route; false when all are taken.
  bool addRoute(const ModulationRoute& route);
  void advanceSmoothing(std::int32_t frames);
  void resetSmoothing() { smoothOffset = smoothStep = smoothSlope = 0.0f; }

  std::array<ModulationRoute, kRoutesPerParameter> routes{};
  // Routes from this index on have never been taken. Most parameters have
  // one route or none, and the sums that run every few frames stop here
  // instead of checking all ten.
  std::int32_t routeEnd = 0;
  float smoothOffset = 0.0f;
  float smoothStep = 0.0f;
  float smoothSlope = 0.0f;
  float smoothRate = 0.03f;   // fraction of the deviation removed per millisecond
  float smoothLimit = 10.0f;  // largest change of the deviation per millisecond
  float sampleRate = 0.0f;
};

// Follows a value linearly through a sub-block; `start` lets the second
// channel replay the first channel's ramp.
struct Ramp {
  void set(float value) { current = start = value; }
  void glide(float value, std::int32_t length) {
    target = value;
    frames = length;
    increment = (target - current) / static_cast<float>(length);
  }

  float current = 0.0f;
  float increment = 0.0f;
  float target = 0.0f;
  std::int32_t frames = 0;
  float start = 0.0f;
};

}  // namespace nightjar
