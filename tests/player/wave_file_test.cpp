#include "player/wave_file.h"

#include <algorithm>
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

constexpr std::uintmax_t kFileBytes = 29804588;

#ifdef NIGHTJAR_SNDFILE
// Reads the file with an independent reader and checks its format and length.
void expectSongFormat(const std::string& path, bool expectSilence) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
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
  const std::vector<std::uint8_t> header = waveHeader(29804544);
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
  const std::uint8_t expected[44] = {'R', 'I', 'F', 'F', 0x24, 0xC8, 0xC6, 0x01, 'W', 'A', 'V', 'E', 'f', 'm', 't',
                                     ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4,
                                     0, 16, 0, 'd', 'a', 't', 'a', 0x00, 0xC8, 0xC6, 0x01};
  EXPECT_EQ(header, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
}

TEST(WaveFile, ReplacesALongerOldFileWithTheWholeSong) {
  const testing::SongBuilder builder;
  const SongImage song = builder.image();
  Synthesizer synthesizer(song);
  Sequencer sequencer(synthesizer);
  const std::string folder = testing::makeTemporaryFolder();
  const std::string path = folder + "/music.wav";
  std::ofstream(path) << std::string(kFileBytes + 1000, 'x');

  EXPECT_EQ(writeWaveFile(sequencer, path), "");
  EXPECT_EQ(fs::file_size(path), kFileBytes);
  expectSongFormat(path, true);
  fs::remove_all(folder);
}

TEST(WaveFile, AFailedWriteReportsItsReasonAndLeavesNothingBehind) {
  const testing::SongBuilder builder;
  const SongImage song = builder.image();
  Synthesizer synthesizer(song);
  Sequencer sequencer(synthesizer);
  const std::string folder = testing::makeTemporaryFolder();
  fs::create_directory(folder + "/music.wav");

  EXPECT_NE(writeWaveFile(sequencer, folder + "/music.wav"), "");
  EXPECT_TRUE(fs::is_directory(folder + "/music.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

const std::string kPlayer = NIGHTJAR_PLAYER;

TEST(Player, ArgumentsShorterThanOrNotStartingWithWavPlayLive) {
  const std::string folder = testing::makeTemporaryFolder();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-wa"}, {"wav"}, {"-WAV"}}) {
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
  const testing::ProcessResult rendered = testing::runProgram(kPlayer, {"-wavfoo", "ignored"}, folder);
  EXPECT_EQ(rendered.exitStatus, 0) << rendered.output;
  EXPECT_NE(rendered.output.find("\nWriting wav.\n"), std::string::npos);
  EXPECT_EQ(fs::file_size(folder + "/music.wav"), kFileBytes);
  expectSongFormat(folder + "/music.wav", false);

  fs::remove(folder + "/music.wav");
  fs::create_directory(folder + "/music.wav");
  const testing::ProcessResult failed = testing::runProgram(kPlayer, {"-wav"}, folder);
  EXPECT_NE(failed.exitStatus, 0);
  EXPECT_NE(failed.output.find("music.wav"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder + "/music.wav"));
  fs::remove_all(folder);
}
#endif

}  // namespace
}  // namespace nightjar
