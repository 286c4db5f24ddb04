// DirectSound's looping secondary buffer as the player's audio device: the
// ring, the play cursor and the lock of byte ranges are DirectSound's own.
#pragma once

#include <windows.h>
#include <dsound.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_device.h"

namespace nightjar {

// The two things the device takes from the system, replaceable so that tests
// can watch how DirectSound is set up without a sound card.
struct DirectSoundSystem {
  HRESULT (*create)(IDirectSound** directSound);
  HWND (*consoleWindow)();
};

// DirectSoundCreate on the default device, and GetConsoleWindow.
DirectSoundSystem systemDirectSound();

class DirectSoundDevice final : public AudioDevice {
 public:
  // Creates the DirectSound object, sets the cooperative level, the primary
  // buffer's format and the looping buffer of `ringBytes`; null with the
  // reason, having released what was made, when a step fails.
  static std::unique_ptr<DirectSoundDevice> open(const DirectSoundSystem& system, std::uint32_t ringBytes,
                                                 std::string& reason);

  DirectSoundDevice(const DirectSoundDevice&) = delete;
  DirectSoundDevice& operator=(const DirectSoundDevice&) = delete;
  // Stops playback at once and releases the buffers, the DirectSound object
  // and the program's own window, in that order.
  ~DirectSoundDevice() override;

  std::uint32_t ringBytes() const override { return ringBytes_; }
  bool playCursor(std::uint32_t& cursor) override;
  bool lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) override;
  void unlock(const LockedRegions& regions) override;
  bool restore() override;
  bool play() override;
  void finish() override;
  std::string failureReason() const override { return reason_; }

 private:
  explicit DirectSoundDevice(std::uint32_t ringBytes) : ringBytes_(ringBytes) {}

  bool setUp(const DirectSoundSystem& system);
  HWND cooperativeWindow(const DirectSoundSystem& system);
  bool succeeded(HRESULT result, const char* call);
  bool lost(const char* why);

  std::uint32_t ringBytes_;
  IDirectSound* directSound_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  IDirectSoundBuffer* ring_ = nullptr;
  HWND ownWindow_ = nullptr;  // made only when the program has no console window
  bool playbackWanted_ = false;
  std::string reason_;
};

}  // namespace nightjar
