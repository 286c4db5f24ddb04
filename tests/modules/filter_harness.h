// Runs a multimode filter module without the engine, in a voice graph or in
// the instrument graph, and measures its responses against the textbook
// Butterworth magnitude of a bilinear-transformed design.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "framework/module.h"
#include "modules/multimode_filter.h"

namespace nightjar::filter_testing {

inline constexpr double kRate = 44100.0;
inline constexpr std::int32_t kBlock = 256;

// A module whose output block the test fills: the filter's input, or a
// control-rate modulation source.
class TestSource : public Module {
 public:
  TestSource(InstrumentContext& owner, std::int32_t channels)
      : Module({nullptr, &owner, 0, 0}, 1, 0, 0), block(channels, kBlock) {
    setOutputBlock(0, &block);
  }
  SignalBlock block;
};

class FilterRig {
 public:
  // In a voice graph the cutoff is an offset above the voice's pitch.
  explicit FilterRig(bool inVoice, float pitch = 60.0f) : filter({inVoice ? &voice : nullptr, &instrument, 1, 1}) {
    voice.pitchSignal.setControlRate(0.0f, static_cast<float>(kRate), kBlock);
    voice.pitchSignal.channel(0)[0] = pitch;
    voice.pitchSignal.endValue = pitch;
    filter.setOutputBlock(0, &output);
    filter.setInput(0, {&source, 0});
    filter.mark();
    filter.setSampleRate(static_cast<float>(kRate));
    filter.setBlockSize(kBlock);
  }

  FilterRig& set(std::int32_t parameter, float value) {
    filter.setParameter(parameter, value);
    return *this;
  }

  // Feeds `input` to both channels block by block (the last block may be
  // shorter); returns channel 0. `beforeBlock` runs ahead of each block with
  // the block's first frame.
  template <class BeforeBlock>
  std::vector<float> run(const std::vector<float>& input, BeforeBlock beforeBlock) {
    std::vector<float> result(input.size());
    for (std::size_t start = 0; start < input.size(); start += kBlock) {
      const auto frames = static_cast<std::int32_t>(std::min<std::size_t>(kBlock, input.size() - start));
      beforeBlock(start);
      for (int c = 0; c < 2; ++c)
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), frames, source.block.channel(c));
      filter.process(frames);
      filter.markProcessed();
      std::copy_n(output.channel(0), frames, result.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return result;
  }
  std::vector<float> run(const std::vector<float>& input) {
    return run(input, [](std::size_t) {});
  }

  InstrumentContext instrument{250.0f, 250.0f * 0.0166666675f, 0.0f, static_cast<float>(kRate), kBlock};
  VoiceContext voice{instrument, true};
  TestSource source{instrument, 2};
  SignalBlock output{2, kBlock};
  FilterModule filter;
};

// A modulation source on one of the filter's parameter slots whose control
// values the test sets block by block.
struct ControlRoute {
  ControlRoute(FilterRig& rig, std::int32_t slot, std::int32_t step) : source(rig.instrument, 1) {
    // Asks for a rate half a frame below the step so that rounding cannot pick the next finer one.
    const float rate = step == kBlock ? 0.0f : static_cast<float>(kRate / (step + 0.5));
    source.block.setControlRate(rate, static_cast<float>(kRate), kBlock);
    rig.filter.parameterSlot(slot).addRoute({&source, 2000000, 1.0f});
  }
  // Ramps linearly from `from` at the block's start to `to` at its end.
  void setBlock(float from, float to) {
    const std::int32_t count = source.block.frameCount;
    for (std::int32_t i = 0; i < count; ++i)
      source.block.channel(0)[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
    source.block.endValue = to;
  }
  TestSource source;
};

// Note number of a frequency (69 = 440 Hz).
inline float noteOf(double hz) { return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0)); }

inline std::vector<float> impulse(std::size_t frames, float height = 1.0f) {
  std::vector<float> signal(frames, 0.0f);
  signal[0] = height;
  return signal;
}

inline std::vector<float> sine(std::size_t frames, double hz, float amplitude) {
  std::vector<float> signal(frames);
  for (std::size_t i = 0; i < frames; ++i)
    signal[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  return signal;
}

inline double toDb(double gain) { return 20.0 * std::log10(gain); }

// Magnitude of the Fourier transform of an impulse response at `hz`.
inline double responseAt(const std::vector<float>& impulseResponse, double hz) {
  const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate);
  std::complex<double> phasor = 1.0, sum = 0.0;
  for (float sample : impulseResponse) {
    sum += static_cast<double>(sample) * phasor;
    phasor *= turn;
  }
  return std::abs(sum);
}

// The magnitude of an order-n Butterworth low-pass or high-pass mapped to
// the digital domain by the bilinear transform, pre-warped at its cutoff.
inline double butterworthDb(int order, bool highpass, double cutoffHz, double hz) {
  double ratio = std::tan(std::numbers::pi * hz / kRate) / std::tan(std::numbers::pi * cutoffHz / kRate);
  if (highpass) ratio = 1.0 / ratio;
  return -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
}

// Log-spaced test frequencies across the audible band.
inline std::vector<double> testFrequencies() {
  std::vector<double> frequencies;
  for (int i = 0; i <= 60; ++i) frequencies.push_back(20.0 * std::pow(1000.0, i / 60.0) * 0.99);
  return frequencies;
}

}  // namespace nightjar::filter_testing
