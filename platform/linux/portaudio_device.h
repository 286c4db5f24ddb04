// The default sound output as a looping buffer: the ring, the write side and
// the play cursor live here, and the library's callback plays from the ring.
#pragma once

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_device.h"

namespace nightjar {

class PortAudioDevice final : public AudioDevice {
 public:
  // The default output device opened for 16-bit stereo at 44,100 Hz with a
  // ring of `ringBytes` and about `latencySeconds` held by the sound system
  // beyond it, or null with the library's reason.
  static std::unique_ptr<PortAudioDevice> open(std::uint32_t ringBytes, double latencySeconds, std::string& reason);

  PortAudioDevice(const PortAudioDevice&) = delete;
  PortAudioDevice& operator=(const PortAudioDevice&) = delete;
  ~PortAudioDevice() override;

  std::uint32_t ringBytes() const override { return ringBytes_; }
  bool playCursor(std::uint32_t& cursor) override;
  bool lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) override;
  void unlock(const LockedRegions& regions) override;
  bool restore() override;
  bool play() override;
  void finish() override;
  double outputLatencySeconds() const override;
  std::string failureReason() const override { return reason_; }

 private:
  PortAudioDevice(std::uint32_t ringBytes, double latencySeconds);

  bool initialize();
  void terminate();
  bool openStream();
  void closeStream();
  bool lost();
  bool fail(PaError error);

  static int streamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                            PaStreamCallbackFlags flags, void* device);
  static void streamFinished(void* device);
  void consume(std::uint8_t* output, std::uint32_t bytes);

  // Asked of the library again when a lost device is opened anew.
  double latencySeconds_;
  std::uint32_t ringBytes_;
  std::uint32_t ringMask_;
  std::uint8_t* ring_;
  // Shared with the callback: the renderer publishes how far the ring holds
  // unlocked audio, the callback how far it has played.
  std::atomic<std::uint32_t> writtenEnd_{0};
  std::atomic<std::uint32_t> playCursor_{0};
  std::atomic<bool> streamEnded_{false};

  bool initialized_ = false;
  PaStream* stream_ = nullptr;
  bool playbackWanted_ = false;
  std::string reason_;
};

}  // namespace nightjar
