#include "platform/linux/portaudio_device.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "platform/sleep.h"

namespace nightjar {

namespace {

// Stopping a stream drops what the device still holds, so it is given this
// long beyond its own latency to play that out first.
constexpr unsigned kPlayOutMarginMilliseconds = 50;

// The sound libraries report every device they probe and fail to find on
// standard error; the program's own messages say what matters.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void ignoreJackMessage(const char*) {}

void silenceLibraryChatter() {
  snd_lib_error_set_handler(ignoreAlsaMessage);
  jack_set_error_function(ignoreJackMessage);
  jack_set_info_function(ignoreJackMessage);
}

std::string describe(PaError error) {
  if (error == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') return host->errorText;
  }
  return Pa_GetErrorText(error);
}

}  // namespace

std::unique_ptr<PortAudioDevice> PortAudioDevice::open(std::uint32_t ringBytes, double latencySeconds,
                                                       std::string& reason) {
  silenceLibraryChatter();
  std::unique_ptr<PortAudioDevice> device(new PortAudioDevice(ringBytes, latencySeconds));
  if (!device->initialize() || !device->openStream()) {
    reason = device->reason_;
    return nullptr;
  }
  return device;
}

PortAudioDevice::PortAudioDevice(std::uint32_t ringBytes, double latencySeconds)
    : latencySeconds_(latencySeconds),
      ringBytes_(ringBytes),
      ringMask_(ringBytes - 1),
      ring_(static_cast<std::uint8_t*>(allocateZeroed(ringBytes))) {}

PortAudioDevice::~PortAudioDevice() {
  terminate();
  releaseZeroed(ring_);
}

bool PortAudioDevice::fail(PaError error) {
  reason_ = describe(error);
  return false;
}

bool PortAudioDevice::initialize() {
  const PaError error = Pa_Initialize();
  initialized_ = error == paNoError;
  return initialized_ || fail(error);
}

void PortAudioDevice::terminate() {
  closeStream();
  if (initialized_) Pa_Terminate();
  initialized_ = false;
}

bool PortAudioDevice::openStream() {
  PaStreamParameters output{};
  output.device = Pa_GetDefaultOutputDevice();
  if (output.device == paNoDevice) {
    reason_ = "no default sound output device was found";
    return false;
  }
  output.channelCount = kChannels;
  output.sampleFormat = paInt16;
  output.suggestedLatency = latencySeconds_;
  PaError error = Pa_OpenStream(&stream_, nullptr, &output, kSampleRate, paFramesPerBufferUnspecified,
                                paClipOff | paDitherOff, &PortAudioDevice::streamCallback, this);
  if (error != paNoError) {
    stream_ = nullptr;
    return fail(error);
  }
  streamEnded_.store(false);
  error = Pa_SetStreamFinishedCallback(stream_, &PortAudioDevice::streamFinished);
  if (error != paNoError) {
    closeStream();
    return fail(error);
  }
  return true;
}

void PortAudioDevice::closeStream() {
  if (stream_ == nullptr) return;
  Pa_AbortStream(stream_);
  Pa_CloseStream(stream_);
  stream_ = nullptr;
}

// Once playback has been asked for, a stream that has stopped by itself has
// lost its device.
bool PortAudioDevice::lost() {
  if (stream_ == nullptr) return true;
  if (!playbackWanted_) return false;
  if (streamEnded_.load() || Pa_IsStreamActive(stream_) != 1) {
    if (reason_.empty()) reason_ = "the sound output stopped playing";
    return true;
  }
  return false;
}

bool PortAudioDevice::playCursor(std::uint32_t& cursor) {
  if (lost()) return false;
  cursor = playCursor_.load(std::memory_order_acquire);
  return true;
}

bool PortAudioDevice::lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) {
  if (lost()) return false;
  const std::uint32_t beforeWrap = std::min(bytes, ringBytes_ - offset);
  regions.first = ring_ + offset;
  regions.firstBytes = beforeWrap;
  regions.second = beforeWrap < bytes ? ring_ : nullptr;
  regions.secondBytes = bytes - beforeWrap;
  return true;
}

void PortAudioDevice::unlock(const LockedRegions& regions) {
  if (regions.firstBytes == 0) return;
  const std::uint8_t* end =
      regions.secondBytes > 0 ? regions.second + regions.secondBytes : regions.first + regions.firstBytes;
  writtenEnd_.store(static_cast<std::uint32_t>(end - ring_) & ringMask_, std::memory_order_release);
}

// The library is started afresh, so that a sound server that has come back
// is found again.
bool PortAudioDevice::restore() {
  terminate();
  reason_.clear();
  return initialize() && openStream();
}

bool PortAudioDevice::play() {
  playbackWanted_ = true;
  if (stream_ == nullptr) return false;
  if (Pa_IsStreamActive(stream_) == 1) return true;
  streamEnded_.store(false);
  const PaError error = Pa_StartStream(stream_);
  return error == paNoError || fail(error);
}

double PortAudioDevice::outputLatencySeconds() const {
  const PaStreamInfo* info = stream_ != nullptr ? Pa_GetStreamInfo(stream_) : nullptr;
  return info != nullptr ? info->outputLatency : 0.0;
}

void PortAudioDevice::finish() {
  playbackWanted_ = false;
  if (stream_ == nullptr || Pa_IsStreamActive(stream_) != 1) return;
  const auto latencyMilliseconds = static_cast<unsigned>(outputLatencySeconds() * 1000.0);
  // The callback goes on playing silence meanwhile.
  sleepMilliseconds(latencyMilliseconds + kPlayOutMarginMilliseconds);
  Pa_StopStream(stream_);
}

int PortAudioDevice::streamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                    PaStreamCallbackFlags, void* device) {
  static_cast<PortAudioDevice*>(device)->consume(static_cast<std::uint8_t*>(output),
                                                 static_cast<std::uint32_t>(frames) * kBytesPerFrame);
  return paContinue;
}

void PortAudioDevice::streamFinished(void* device) { static_cast<PortAudioDevice*>(device)->streamEnded_.store(true); }

// Runs on the library's audio thread: it takes what the ring holds at the play
// cursor and never waits for the renderer. When the renderer has fallen behind,
// the device plays silence and the cursor waits at the end of the written
// audio, so that a late block is heard late rather than a lap of stale audio
// in its place, and the renderer never writes where the callback reads.
void PortAudioDevice::consume(std::uint8_t* output, std::uint32_t bytes) {
  const std::uint32_t end = writtenEnd_.load(std::memory_order_acquire);
  const std::uint32_t cursor = playCursor_.load(std::memory_order_relaxed);
  const std::uint32_t available = ((end - cursor) & ringMask_) / kBytesPerFrame * kBytesPerFrame;
  const std::uint32_t taken = std::min(bytes, available);
  const std::uint32_t beforeWrap = std::min(taken, ringBytes_ - cursor);
  std::memcpy(output, ring_ + cursor, beforeWrap);
  std::memcpy(output + beforeWrap, ring_, taken - beforeWrap);
  std::memset(output + taken, 0, bytes - taken);
  playCursor_.store((cursor + taken) & ringMask_, std::memory_order_release);
}

}  // namespace nightjar
