// How the Windows program sets up, streams into and closes DirectSound,
// watched through stand-ins for DirectSound's objects (wine's DirectSound
// does not check what it is given, such as the cooperative level's window).
#include "platform/win32/direct_sound_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/audio_stream.h"

namespace nightjar {
namespace {

// The ring size the device is opened with; the fake looping buffer is made this large, and
// holdsCount wraps its offsets by it.
constexpr std::uint32_t kRing = AudioDevice::kRingBytes;

// A sound buffer that behaves as DirectSound documents it: locks wrap round
// the ring, a lost buffer refuses locks and play until it is restored.
class FakeSoundBuffer final : public IDirectSoundBuffer {
 public:
  // The buffer takes a format only when the description carries one, so the primary buffer gets
  // its format from SetFormat alone. Its memory is sized from dwBufferBytes, which leaves the
  // primary with none.
  FakeSoundBuffer(const DSBUFFERDESC& asked, std::vector<std::string>& calls, std::string name)
      : description(asked), calls_(calls), name_(std::move(name)) {
    if (asked.lpwfxFormat != nullptr) {
      format = *asked.lpwfxFormat;
      hasFormat = true;
    }
    memory.resize(asked.dwBufferBytes);
  }

  STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
  // Each release is logged in the list shared with FakeDirectSound, so the tests can check the
  // order in which every object is let go. The returned count is what the tests expect to reach
  // zero.
  STDMETHOD_(ULONG, Release)() override {
    calls_.push_back("Release " + name_);
    return static_cast<ULONG>(--references);
  }
  STDMETHOD(GetCaps)(LPDSBCAPS) override { return E_NOTIMPL; }
  // Play and write cursors both report the one cursor, which tests set directly.
  STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override {
    if (play != nullptr) *play = cursor;
    if (write != nullptr) *write = cursor;
    return DS_OK;
  }
  STDMETHOD(GetFormat)(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetVolume)(LPLONG) override { return E_NOTIMPL; }
  STDMETHOD(GetPan)(LPLONG) override { return E_NOTIMPL; }
  STDMETHOD(GetFrequency)(LPDWORD) override { return E_NOTIMPL; }
  // A playing buffer also reports looping, as the device starts it with DSBPLAY_LOOPING.
  STDMETHOD(GetStatus)(LPDWORD status) override {
    *status = (lost ? DSBSTATUS_BUFFERLOST : 0) | (playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }
  STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
  STDMETHOD(Lock)
  (DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second, LPDWORD secondBytes, DWORD) override {
    // A countdown of 1 makes the very next lock find the buffer lost and stopped; 0 never loses
    // it.
    if (locksBeforeLoss > 0 && --locksBeforeLoss == 0) {
      lost = true;
      playing = false;
    }
    if (lost) return DSERR_BUFFERLOST;
    // For an offset 6 KiB before the end of the ring and 14 KiB asked, the first region is 6 KiB
    // at the offset and the second is 8 KiB from the ring's start.
    const DWORD beforeWrap = std::min<DWORD>(bytes, static_cast<DWORD>(memory.size()) - offset);
    *first = memory.data() + offset;
    *firstBytes = beforeWrap;
    *second = beforeWrap < bytes ? memory.data() : nullptr;
    *secondBytes = bytes - beforeWrap;
    return DS_OK;
  }
  STDMETHOD(Play)(DWORD, DWORD, DWORD flags) override {
    // The call is logged before the lost check, so a refused play also counts in calls.
    calls_.push_back("Play " + name_ + (flags == DSBPLAY_LOOPING ? " looping" : ""));
    if (lost) return DSERR_BUFFERLOST;
    playing = true;
    return DS_OK;
  }
  STDMETHOD(SetCurrentPosition)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(SetFormat)(LPCWAVEFORMATEX newFormat) override {
    // A failed format leaves hasFormat false on the primary, which has no format from its
    // description.
    if (failSetFormat) return DSERR_BADFORMAT;
    format = *newFormat;
    hasFormat = true;
    return DS_OK;
  }
  STDMETHOD(SetVolume)(LONG) override { return E_NOTIMPL; }
  STDMETHOD(SetPan)(LONG) override { return E_NOTIMPL; }
  STDMETHOD(SetFrequency)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Stop)() override {
    calls_.push_back("Stop " + name_);
    playing = false;
    return DS_OK;
  }
  STDMETHOD(Unlock)(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override {
    // The regions are kept so a test can check how the last lock split round the ring's end.
    unlocked.push_back(
        {static_cast<std::uint8_t*>(first), firstBytes, static_cast<std::uint8_t*>(second), secondBytes});
    return DS_OK;
  }
  STDMETHOD(Restore)() override {
    // Restoring clears the loss but does not restart playback; playing stays false until Play.
    calls_.push_back("Restore " + name_);
    lost = false;
    return DS_OK;
  }

  DSBUFFERDESC description;
  WAVEFORMATEX format{};
  bool hasFormat = false;
  std::vector<std::uint8_t> memory;
  DWORD cursor = 0;
  bool playing = false;
  bool lost = false;
  int locksBeforeLoss = 0;  // the lock that many locks from now finds the buffer lost
  bool failSetFormat = false;
  std::vector<LockedRegions> unlocked;
  // Starts at 1 for the reference its creator holds.
  int references = 1;

 private:
  // This is FakeDirectSound's calls list, so buffer and DirectSound calls fall in one sequence.
  std::vector<std::string>& calls_;
  std::string name_;
};

// The steps of the set-up that a test can make fail.
enum class Step { None, Create, CooperativeLevel, PrimaryBuffer, Format, LoopingBuffer };

// The fake owns both buffers through unique_ptr, so Release only counts and they outlive the
// device for inspection.
class FakeDirectSound final : public IDirectSound {
 public:
  STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
  STDMETHOD_(ULONG, Release)() override {
    calls.push_back("Release DirectSound");
    return static_cast<ULONG>(--references);
  }
  STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC description, LPLPDIRECTSOUNDBUFFER buffer, IUnknown*) override {
    // The primary flag decides which kind is made; a second buffer of the same kind replaces the
    // first.
    const bool isPrimary = (description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    if (failing == (isPrimary ? Step::PrimaryBuffer : Step::LoopingBuffer)) return DSERR_OUTOFMEMORY;
    auto& made = isPrimary ? primary : looping;
    made = std::make_unique<FakeSoundBuffer>(*description, calls, isPrimary ? "primary" : "looping");
    // Both kinds are marked, so whichever buffer the device calls SetFormat on refuses it.
    made->failSetFormat = failing == Step::Format;
    *buffer = made.get();
    return DS_OK;
  }
  STDMETHOD(GetCaps)(LPDSCAPS) override { return E_NOTIMPL; }
  STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override { return E_NOTIMPL; }
  STDMETHOD(SetCooperativeLevel)(HWND window, DWORD level) override {
    cooperativeWindow = window;
    cooperativeLevel = level;
    // Whether the window is a hidden top-level one is taken now, while it still exists, and before
    // any failure is returned.
    windowWasTopLevelAndHidden = IsWindow(window) && GetAncestor(window, GA_ROOT) == window && !IsWindowVisible(window);
    return failing == Step::CooperativeLevel ? DSERR_PRIOLEVELNEEDED : DS_OK;
  }
  STDMETHOD(Compact)() override { return E_NOTIMPL; }
  STDMETHOD(GetSpeakerConfig)(LPDWORD) override { return E_NOTIMPL; }
  STDMETHOD(SetSpeakerConfig)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Initialize)(LPCGUID) override { return E_NOTIMPL; }

  Step failing = Step::None;
  HWND cooperativeWindow = nullptr;
  DWORD cooperativeLevel = 0;
  bool windowWasTopLevelAndHidden = false;
  std::unique_ptr<FakeSoundBuffer> primary;
  std::unique_ptr<FakeSoundBuffer> looping;
  std::vector<std::string> calls;
  int references = 1;
};

// The system the device under test sees; plain functions read it from here.
FakeDirectSound* currentDirectSound = nullptr;
HWND currentConsoleWindow = nullptr;

HRESULT createFake(IDirectSound** directSound) {
  // On this failure nothing is handed out, so the fake's count stays at its starting 1.
  if (currentDirectSound->failing == Step::Create) {
    *directSound = nullptr;
    return DSERR_NODRIVER;
  }
  *directSound = currentDirectSound;
  return DS_OK;
}
HWND fakeConsoleWindow() { return currentConsoleWindow; }

struct Rig {
  // The globals are set before open, which calls createFake and fakeConsoleWindow.
  explicit Rig(Step failing = Step::None, HWND consoleWindow = nullptr) {
    directSound.failing = failing;
    currentDirectSound = &directSound;
    currentConsoleWindow = consoleWindow;
    // On failure the device is null and reason says which step failed.
    device = DirectSoundDevice::open({createFake, fakeConsoleWindow}, kRing, reason);
  }

  // Declared before device, so the device is destroyed first and releases into a fake that is
  // still alive.
  FakeDirectSound directSound;
  std::string reason;
  std::unique_ptr<DirectSoundDevice> device;
};

// 16-bit stereo PCM at 44100 Hz: 4 bytes a frame, so 44100 × 4 = 176400 bytes a second.
void expectStreamFormat(const WAVEFORMATEX& format) {
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.cbSize, 0);
}

TEST(DirectSoundDevice, SetsUpTheLoopingBufferWithTheProgramsWindow) {
  const HWND console = CreateWindowExA(0, "STATIC", "console", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(console, nullptr);
  for (const HWND consoleWindow : {console, HWND{}}) {
    SCOPED_TRACE(consoleWindow != nullptr ? "with a console window" : "without a console window");
    HWND ownWindow = nullptr;
    {
      // Scoped so the device is gone before the check that its own window was destroyed with it.
      Rig rig(Step::None, consoleWindow);
      ASSERT_NE(rig.device, nullptr) << rig.reason;
      const FakeDirectSound& ds = rig.directSound;
      // Without a console the program makes a hidden top-level window of its own.
      if (consoleWindow != nullptr) {
        EXPECT_EQ(ds.cooperativeWindow, console);
      } else {
        ownWindow = ds.cooperativeWindow;
        EXPECT_TRUE(ds.windowWasTopLevelAndHidden);
        DWORD process = 0;
        // The window must belong to the calling thread; the process id is filled but not checked.
        EXPECT_EQ(GetWindowThreadProcessId(ownWindow, &process), GetCurrentThreadId());
      }
      EXPECT_EQ(ds.cooperativeLevel, static_cast<DWORD>(DSSCL_EXCLUSIVE));

      ASSERT_NE(ds.primary, nullptr);
      EXPECT_EQ(ds.primary->description.dwSize, sizeof(DSBUFFERDESC));
      // The primary asks for no bytes and no format; its format arrives through SetFormat.
      EXPECT_EQ(ds.primary->description.dwFlags, static_cast<DWORD>(DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS));
      EXPECT_EQ(ds.primary->description.dwBufferBytes, 0u);
      EXPECT_EQ(ds.primary->description.lpwfxFormat, nullptr);
      ASSERT_TRUE(ds.primary->hasFormat);
      expectStreamFormat(ds.primary->format);

      ASSERT_NE(ds.looping, nullptr);
      EXPECT_EQ(ds.looping->description.dwSize, sizeof(DSBUFFERDESC));
      EXPECT_EQ(ds.looping->description.dwFlags, static_cast<DWORD>(DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS));
      EXPECT_EQ(ds.looping->description.dwBufferBytes, kRing);
      ASSERT_TRUE(ds.looping->hasFormat);
      expectStreamFormat(ds.looping->format);
    }
    if (ownWindow != nullptr) {
      EXPECT_FALSE(IsWindow(ownWindow));
    }
  }
  DestroyWindow(console);
}

TEST(DirectSoundDevice, AFailedStepIsReportedAndWhatWasMadeIsReleased) {
  const struct {
    Step step;
    const char* reasonStart;
  } cases[] = {
      {Step::Create, "DirectSoundCreate failed: DSERR_NODRIVER"},
      {Step::CooperativeLevel, "SetCooperativeLevel failed: DSERR_PRIOLEVELNEEDED"},
      {Step::PrimaryBuffer, "CreateSoundBuffer for the primary buffer failed: "},
      {Step::Format, "SetFormat failed: DSERR_BADFORMAT"},
      {Step::LoopingBuffer, "CreateSoundBuffer for the looping buffer failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reasonStart);
    Rig rig(c.step);
    EXPECT_EQ(rig.device, nullptr);
    // rfind from position 0 finding 0 means the reason starts with the expected text.
    EXPECT_EQ(rig.reason.rfind(c.reasonStart, 0), 0u) << rig.reason;
    // The HRESULT is printed in hex; failure codes have their top bit set, so they read 0x8….
    EXPECT_NE(rig.reason.find("(0x8"), std::string::npos) << rig.reason;
    // If creation failed, nothing was handed out and the count stays 1; otherwise every step's
    // failure must release DirectSound to 0.
    EXPECT_EQ(rig.directSound.references, c.step == Step::Create ? 1 : 0);
    // A primary buffer exists only when the failure came after it was made.
    if (rig.directSound.primary) {
      EXPECT_EQ(rig.directSound.primary->references, 0);
    }
  }
}

TEST(DirectSoundDevice, ClosingStopsThePlaybackAndReleasesBuffersBeforeDirectSound) {
  Rig rig;
  ASSERT_NE(rig.device, nullptr);
  ASSERT_TRUE(rig.device->play());
  rig.device.reset();
  // The looping buffer is stopped before it is released, and both buffers are released before
  // DirectSound.
  const std::vector<std::string> expected{"Play looping looping", "Stop looping", "Release looping", "Release primary",
                                          "Release DirectSound"};
  EXPECT_EQ(rig.directSound.calls, expected);
  EXPECT_EQ(rig.directSound.references, 0);
  EXPECT_EQ(rig.directSound.primary->references, 0);
  EXPECT_EQ(rig.directSound.looping->references, 0);
}

TEST(DirectSoundDevice, AStoppedOrLostBufferHasNoPlayCursor) {
  const struct {
    // Before play starts the cursor is readable even though not playing; once started, a stopped
    // or lost buffer gives none and sets a reason.
    bool playbackStarted, playing, lost, cursorReadable;
  } cases[] = {
      {false, false, false, true},  // before playback starts
      {true, true, false, true},
      {true, false, false, false},  // stopped behind the program's back
      {true, true, true, false},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_NE(rig.device, nullptr);
    if (c.playbackStarted) rig.device->play();
    FakeSoundBuffer& looping = *rig.directSound.looping;
    looping.playing = c.playing;
    looping.lost = c.lost;
    looping.cursor = 123456;
    std::uint32_t cursor = 0;
    EXPECT_EQ(rig.device->playCursor(cursor), c.cursorReadable);
    if (c.cursorReadable) {
      EXPECT_EQ(cursor, 123456u);
    } else {
      EXPECT_FALSE(rig.device->failureReason().empty());
    }
  }
}

// Frame n carries n in its two samples, so order and completeness show.
class CountingSource final : public BlockSource {
 public:
  void renderBlock(std::int16_t* frames) override {
    // 256 frames of 4 bytes: each block fills 1024 bytes of the ring, the unit the streaming test
    // counts in.
    for (int i = 0; i < 256; ++i, ++next_) {
      // The low 16 bits of the count go to the left sample and the high 16 bits to the right.
      frames[2 * i] = static_cast<std::int16_t>(next_ & 0xFFFF);
      frames[2 * i + 1] = static_cast<std::int16_t>(next_ >> 16);
    }
  }
  bool keepRunning() const override { return true; }

 private:
  std::uint32_t next_ = 0;
};

// Passed to AudioStream as its stop check, so the stream never stops early.
bool neverStop() { return false; }

// Whether the ring holds frames first, first + 1, ... from byte `offset` on,
// around the ring, for `bytes` bytes.
bool holdsCount(const std::vector<std::uint8_t>& ring, std::uint32_t offset, std::uint32_t bytes, std::uint32_t first) {
  for (std::uint32_t b = 0; b < bytes; b += 4) {
    std::int16_t frame[2];
    // The modulo wraps the read round the ring's end.
    std::memcpy(frame, &ring[(offset + b) % kRing], 4);
    // Four bytes a frame: byte b holds frame first + b / 4.
    const std::uint32_t n = first + b / 4;
    if (frame[0] != static_cast<std::int16_t>(n & 0xFFFF) || frame[1] != static_cast<std::int16_t>(n >> 16))
      return false;
  }
  return true;
}

TEST(DirectSoundDevice, StreamsInOrderAcrossTheRingsEndAndThroughALostBuffer) {
  Rig rig;
  ASSERT_NE(rig.device, nullptr);
  FakeSoundBuffer& looping = *rig.directSound.looping;
  CountingSource source;
  AudioStream stream(*rig.device, source, neverStop);

  // The buffer is lost at the first lock, then restored and restarted.
  looping.locksBeforeLoss = 1;
  // The first lock fails, so the stream must restore and restart the buffer, then prefill it.
  ASSERT_TRUE(stream.streamAudio(kPrefillBytes));
  EXPECT_EQ(std::count(rig.directSound.calls.begin(), rig.directSound.calls.end(), "Restore looping"), 1);
  EXPECT_EQ(std::count(rig.directSound.calls.begin(), rig.directSound.calls.end(), "Play looping looping"), 1);
  EXPECT_TRUE(looping.playing);
  // The prefill is written in whole 1024-byte blocks from the start of the ring, frame 0 first.
  const std::uint32_t prefilled = 1722 * 1024;
  EXPECT_EQ(stream.writePosition(), prefilled);
  EXPECT_TRUE(holdsCount(looping.memory, 0, prefilled, 0));

  // With the cursor at block 9 the ring fills round its end up to the block
  // before the cursor; the last lock wraps into two regions.
  looping.cursor = 9 * 1024;
  ASSERT_TRUE(stream.streamAudio(0));
  // The rest of the ring past the prefill, plus 8 blocks wrapped round to the block before the
  // cursor.
  const std::uint32_t filled = kRing - prefilled + 8 * 1024;
  EXPECT_EQ(stream.writePosition(), 8u * 1024u);
  ASSERT_FALSE(looping.unlocked.empty());
  const LockedRegions& last = looping.unlocked.back();
  EXPECT_EQ(last.first, looping.memory.data() + kRing - 6 * 1024);
  EXPECT_EQ(last.firstBytes, 6u * 1024u);
  EXPECT_EQ(last.second, looping.memory.data());
  EXPECT_EQ(last.secondBytes, 8u * 1024u);
  // The count carries on from the prefill: frame prefilled / 4, at 4 bytes a frame.
  EXPECT_TRUE(holdsCount(looping.memory, prefilled, filled, prefilled / 4));
}

}  // namespace
}  // namespace nightjar
