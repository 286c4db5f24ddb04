/*
 * Tests the wave writer and the player program that uses it. The unit tests check the 44-byte
 * header, that writeWaveFile replaces an existing file whole, that it fails without rendering when
 * the output cannot be made, and that a stopped render leaves the old file untouched. The Player
 * tests run the built program in a temporary folder and check its exit status, its output and the
 * music.wav it leaves. The default SongBuilder song renders silence, so its data can be checked as
 * all zero.
 */
#include "player/wave_file.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#ifdef NIGHTJAR_SNDFILE
#include <sndfile.h>
#endif

#include "tests/support/song_builder.h"
#include "tests/support/subprocess.h"

namespace nightjar {
namespace {

namespace fs = std::filesystem;

// The 44-byte header plus 7451136 frames of two 16-bit channels, 29804544 data bytes.
constexpr std::uintmax_t kFileBytes = 29804588;
// The song's length at its tempo, 2816 rows of 2646 frames.
constexpr std::int32_t kSongBlocks = 29106;

#ifdef NIGHTJAR_SNDFILE
// Reads the file with an independent reader and checks its format and length.
void expectSongFormat(const std::string& path, bool expectSilence) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // 7451136 frames is 29106 blocks of 256 frames, the same as 2816 rows of 2646 frames.
  EXPECT_EQ(info.frames, 7451136);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  if (expectSilence) {
    std::vector<short> samples(static_cast<std::size_t>(info.frames * 2));
    EXPECT_EQ(sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), static_cast<std::ptrdiff_t>(samples.size()));
  }
  sf_close(file);
}
#else
// Without a sound-file library: the header that the format table fixes, then
// the data as it stands.
void expectSongFormat(const std::string& path, bool expectSilence) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), kFileBytes);
  // The size handed to waveHeader is the data size, the file size without its 44-byte header.
  const std::vector<std::uint8_t> header = waveHeader(29804544);
  // The bytes were read as char, which may be signed, so each is cast to uint8_t before it is
  // compared.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin(),
                         [](std::uint8_t expected, char read) { return expected == static_cast<std::uint8_t>(read); }));
  if (expectSilence) {
    EXPECT_EQ(std::count(bytes.begin() + kWaveHeaderBytes, bytes.end(), 0),
              static_cast<std::ptrdiff_t>(kFileBytes - kWaveHeaderBytes));
  }
}
#endif

TEST(WaveFile, HeaderMatchesTheFormatTable) {
  const std::vector<std::uint8_t> header = waveHeader(29804544);
  // RIFF size 0x01C6C824 is 29804580, the data size plus the 36 header bytes after that field;
  // then a 16-byte fmt chunk, PCM, 2 channels, 44100 Hz (0xAC44), 176400 bytes a second
  // (0x02B110), 4-byte frames of 16 bits; data size 0x01C6C800 is 29804544.
  const std::uint8_t expected[44] = {'R', 'I', 'F',  'F',  0x24, 0xC8, 0xC6, 0x01, 'W',  'A',  'V',
                                     'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                     2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 0x02, 0,    4,
                                     0,   16,  0,    'd',  'a',  't',  'a',  0x00, 0xC8, 0xC6, 0x01};
  EXPECT_EQ(header, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
}

TEST(WaveFile, ReplacesALongerOldFileWithTheWholeSong) {
  const testing::SongBuilder builder;
  const SongImage song = builder.image();
  Synthesizer synthesizer(song);
  Sequencer sequencer(synthesizer);
  const std::string folder = testing::makeTemporaryFolder();
  const std::string path = folder + "/music.wav";
  // The old file is 1000 bytes longer than the new one, so the size check shows whether the old
  // contents were cut off.
  std::ofstream(path) << std::string(kFileBytes + 1000, 'x');

  AtomicFileWriter file(path);
  EXPECT_EQ(writeWaveFile(sequencer, sequencer.songBlocks(), file), "");
  EXPECT_EQ(fs::file_size(path), kFileBytes);
  // The file is made as a plain create would make it, not private.
  EXPECT_NE(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);
  // Exactly one entry in the folder: nothing remains beside music.wav.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  expectSongFormat(path, true);
  fs::remove_all(folder);
}

// Silent blocks, counted; asks for a stop after `stopAfter` of them.
class CountedBlocks final : public BlockSource {
 public:
  // Static so that the static stopRequested, handed on as the stop check, can read it without an
  // object; the constructor clears it so each source starts with no stop wanted.
  static inline bool stopWanted = false;
  static bool stopRequested() { return stopWanted; }

  explicit CountedBlocks(std::int64_t stopAfter = -1) : stopAfter_(stopAfter) { stopWanted = false; }
  void renderBlock(std::int16_t* frames) override {
    std::fill(frames, frames + 2 * kBlockFrames, std::int16_t{0});
    if (++blocks == stopAfter_) stopWanted = true;
  }
  // Never ends by itself, so only the block count given to writeWaveFile or a stop request limits
  // the render.
  bool keepRunning() const override { return true; }

  std::int64_t blocks = 0;

 private:
  std::int64_t stopAfter_;
};

// Read and closed again, so that the folder can be removed on Windows too.
std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  // Recursive, so a file made inside a subfolder counts too; sorted, so the comparison does not
  // hang on the directory's order.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WaveFile, AnOutputThatCannotBeMadeFailsBeforeAnyBlockIsRendered) {
  struct Case {
    const char* name;
    const char* made;  // a folder made first, empty when none
    const char* path;
  };
  const Case cases[] = {
      {"music.wav is a folder", "music.wav", "music.wav"},
      {"missing folder", "", "missing/music.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = testing::makeTemporaryFolder();
    if (c.made[0] != '\0') fs::create_directory(folder + "/" + c.made);
    const std::vector<std::string> before = namesIn(folder);
    CountedBlocks source;
    AtomicFileWriter file(folder + "/" + c.path);
    // The writer already reports its failure once constructed, before writeWaveFile is called.
    EXPECT_NE(file.failure(), "");
    // writeWaveFile hands back the writer's failure text unchanged, renders no block and leaves
    // the folder's entries as they were.
    EXPECT_EQ(writeWaveFile(source, kSongBlocks, file), file.failure());
    EXPECT_EQ(source.blocks, 0);
    EXPECT_EQ(namesIn(folder), before);
    fs::remove_all(folder);
  }
}

TEST(WaveFile, AStoppedRenderLeavesTheOldFileAsItWasAndNothingElse) {
  const std::string folder = testing::makeTemporaryFolder();
  const std::string path = folder + "/music.wav";
  std::ofstream(path) << "the old render";
  CountedBlocks source(100);
  {
    AtomicFileWriter file(path);
    EXPECT_EQ(writeWaveFile(source, kSongBlocks, file, CountedBlocks::stopRequested), kWaveFileStopped);
  }
  // The stop is wanted after the 100th block; fewer than 200 rendered means the request ended
  // rendering soon after, not at the song's end.
  EXPECT_LT(source.blocks, 200);
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"music.wav"});
  EXPECT_EQ(contentsOf(path), "the old render");
  fs::remove_all(folder);
}

// The path of the player program, given by the NIGHTJAR_PLAYER macro.
const std::string kPlayer = NIGHTJAR_PLAYER;

TEST(Player, ArgumentsShorterThanOrNotStartingWithWavPlayLive) {
  const std::string folder = testing::makeTemporaryFolder();
  // None of these starts with the exact lowercase "-wav", so each run must print the banner, never
  // print "Writing wav.", make no music.wav and exit non-zero.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-wa"}, {"wav"}, {"-WAV"}}) {
    const testing::ProcessResult result = testing::runProgram(kPlayer, arguments, folder);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.output.find("Nightjar"), std::string::npos);
    EXPECT_EQ(result.output.find("Writing wav."), std::string::npos);
    EXPECT_FALSE(fs::exists(folder + "/music.wav"));
  }
  fs::remove_all(folder);
}

#ifndef NIGHTJAR_SANITIZE
// Renders the real song: too slow for the sanitizer build.
TEST(Player, WavArgumentRendersTheSongAndFailuresExitNonZero) {
  const std::string folder = testing::makeTemporaryFolder();
  // An argument merely beginning with "-wav" selects the render, and the argument after it is
  // ignored.
  const testing::ProcessResult rendered = testing::runProgram(kPlayer, {"-wavfoo", "ignored"}, folder);
  EXPECT_EQ(rendered.exitStatus, 0) << rendered.output;
  EXPECT_NE(rendered.output.find("\nWriting wav.\n"), std::string::npos);
  EXPECT_EQ(fs::file_size(folder + "/music.wav"), kFileBytes);
  // The real song is not silent, so only the format and length are checked.
  expectSongFormat(folder + "/music.wav", false);

  fs::remove(folder + "/music.wav");
  // A folder in place of music.wav makes the output impossible: the run must exit non-zero, name
  // the file, print nothing about rendering and leave the folder standing.
  fs::create_directory(folder + "/music.wav");
  const testing::ProcessResult failed = testing::runProgram(kPlayer, {"-wav"}, folder);
  EXPECT_NE(failed.exitStatus, 0);
  EXPECT_NE(failed.output.find("music.wav"), std::string::npos);
  // It fails before it starts rendering.
  EXPECT_EQ(failed.output.find("Writing wav."), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder + "/music.wav"));
  fs::remove_all(folder);
}
#endif

#ifndef _WIN32
TEST(Player, AnInterruptedRenderLeavesTheOldFileAsItWasAndNothingElse) {
  struct Case {
    int signal;
    int exitStatus;  // -1: ended by the signal itself
  };
  // 130 and 143 are 128 plus the signal numbers 2 and 15, the usual status for a program that ends
  // on that signal; SIGKILL cannot be caught, so that process ends by the signal itself, and the
  // old file must survive even then.
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGKILL, -1}}) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string folder = testing::makeTemporaryFolder();
    std::ofstream(folder + "/music.wav") << "the old render";
    // The awaited text is "Writing wav.", the line the player prints as it starts rendering, so
    // the signal comes while the render is under way.
    const testing::ProcessResult result =
        testing::runProgramAndSignal(kPlayer, {"-wav"}, folder, "Writing wav.", c.signal);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.output;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"music.wav"});
    EXPECT_EQ(contentsOf(folder + "/music.wav"), "the old render");
    fs::remove_all(folder);
  }
}

TEST(Player, AClosedStandardOutputIsReportedAndThePlayerGoesOn) {
  const std::string folder = testing::makeTemporaryFolder();
  fs::create_directory(folder + "/music.wav");  // fails at once, after the banner
  const testing::ProcessResult result = testing::runProgramWithClosedOutput(kPlayer, {"-wav"}, folder);
  // No ending signal: the write to the closed output must not end the process, which reports the
  // broken pipe, goes on to the failure on music.wav and exits with status 1.
  EXPECT_EQ(result.endingSignal, 0);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("nightjar: cannot write to standard output: Broken pipe\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("cannot write music.wav"), std::string::npos) << result.output;
  fs::remove_all(folder);
}
#endif

}  // namespace
}  // namespace nightjar
