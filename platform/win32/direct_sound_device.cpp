// DirectSound set up as the program's looping output buffer.
#include "platform/win32/direct_sound_device.h"

#include "platform/sleep.h"
#include "platform/win32/system_error.h"

namespace nightjar {

namespace {

// The stream's format, the same as music.wav's.
WAVEFORMATEX streamFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = kChannels;
  format.nSamplesPerSec = kFramesPerSecond;
  format.nAvgBytesPerSec = kBytesPerSecond;
  format.nBlockAlign = kBytesPerFrame;
  format.wBitsPerSample = kBitsPerSample;
  format.cbSize = 0;
  return format;
}

// The play cursor is where the device reads, not where the sound leaves the
// speaker; what lies between is played out for this long before stopping.
constexpr unsigned kPlayOutMilliseconds = 250;

HRESULT createDefaultDirectSound(IDirectSound** directSound) {
  return DirectSoundCreate(nullptr, directSound, nullptr);
}

template <typename Interface>
void release(Interface*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

DirectSoundSystem systemDirectSound() { return {createDefaultDirectSound, GetConsoleWindow}; }

std::unique_ptr<DirectSoundDevice> DirectSoundDevice::open(const DirectSoundSystem& system, std::uint32_t ringBytes,
                                                           std::string& reason) {
  std::unique_ptr<DirectSoundDevice> device(new DirectSoundDevice(ringBytes));
  if (!device->setUp(system)) {
    reason = device->reason_;
    return nullptr;
  }
  return device;
}

DirectSoundDevice::~DirectSoundDevice() {
  if (ring_ != nullptr) ring_->Stop();
  release(ring_);
  release(primary_);
  release(directSound_);
  if (ownWindow_ != nullptr) DestroyWindow(ownWindow_);
}

bool DirectSoundDevice::succeeded(HRESULT result, const char* call) {
  if (SUCCEEDED(result)) return true;
  reason_ = describeFailedCall(call, result);
  return false;
}

bool DirectSoundDevice::lost(const char* why) {
  reason_ = why;
  return false;
}

// DirectSound wants a top-level window of the program; a console program's is
// its console window. Started without one (detached, or under a service) it
// gets a hidden window of its own, which is never shown.
HWND DirectSoundDevice::cooperativeWindow(const DirectSoundSystem& system) {
  if (const HWND console = system.consoleWindow(); console != nullptr) return console;
  ownWindow_ = CreateWindowExA(0, "STATIC", "Nightjar", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (ownWindow_ == nullptr) {
    // Without a desktop (wine with no display driver) the call fails with no error code.
    const DWORD error = GetLastError();
    reason_ = "there is no console window and CreateWindowEx failed";
    if (error != 0) reason_ += ": " + describeSystemError(error);
  }
  return ownWindow_;
}

bool DirectSoundDevice::setUp(const DirectSoundSystem& system) {
  if (!succeeded(system.create(&directSound_), "DirectSoundCreate")) {
    directSound_ = nullptr;
    return false;
  }
  const HWND window = cooperativeWindow(system);
  if (window == nullptr) return false;
  if (!succeeded(directSound_->SetCooperativeLevel(window, DSSCL_EXCLUSIVE), "SetCooperativeLevel")) return false;

  DSBUFFERDESC primaryDescription{};
  primaryDescription.dwSize = sizeof primaryDescription;
  primaryDescription.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS;
  if (!succeeded(directSound_->CreateSoundBuffer(&primaryDescription, &primary_, nullptr),
                 "CreateSoundBuffer for the primary buffer")) {
    primary_ = nullptr;
    return false;
  }
  WAVEFORMATEX format = streamFormat();
  if (!succeeded(primary_->SetFormat(&format), "SetFormat")) return false;

  // The window is a console or hidden and seldom in the foreground: global
  // focus keeps the song audible while the listener works elsewhere.
  DSBUFFERDESC ringDescription{};
  ringDescription.dwSize = sizeof ringDescription;
  ringDescription.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  ringDescription.dwBufferBytes = ringBytes_;
  ringDescription.lpwfxFormat = &format;
  if (!succeeded(directSound_->CreateSoundBuffer(&ringDescription, &ring_, nullptr),
                 "CreateSoundBuffer for the looping buffer")) {
    ring_ = nullptr;
    return false;
  }
  return true;
}

// A buffer that is lost, or that stopped although playback was asked for,
// holds its cursor still; reading on would wait for it forever.
bool DirectSoundDevice::playCursor(std::uint32_t& cursor) {
  DWORD status = 0;
  if (!succeeded(ring_->GetStatus(&status), "GetStatus")) return false;
  if ((status & DSBSTATUS_BUFFERLOST) != 0) return lost("the sound buffer was lost");
  if (playbackWanted_ && (status & DSBSTATUS_PLAYING) == 0) return lost("the sound buffer stopped playing");
  DWORD play = 0;
  if (!succeeded(ring_->GetCurrentPosition(&play, nullptr), "GetCurrentPosition")) return false;
  cursor = play;
  return true;
}

bool DirectSoundDevice::lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  if (!succeeded(ring_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0), "Lock")) return false;
  regions = {static_cast<std::uint8_t*>(first), firstBytes, static_cast<std::uint8_t*>(second), secondBytes};
  return true;
}

void DirectSoundDevice::unlock(const LockedRegions& regions) {
  ring_->Unlock(regions.first, regions.firstBytes, regions.second, regions.secondBytes);
}

bool DirectSoundDevice::restore() { return succeeded(ring_->Restore(), "Restore"); }

bool DirectSoundDevice::play() {
  playbackWanted_ = true;
  return succeeded(ring_->Play(0, 0, DSBPLAY_LOOPING), "Play");
}

void DirectSoundDevice::finish() {
  if (!playbackWanted_) return;
  sleepMilliseconds(kPlayOutMilliseconds);
  ring_->Stop();
  playbackWanted_ = false;
}

}  // namespace nightjar
