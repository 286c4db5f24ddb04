// `nightjar-tool new` gives a newcomer a song that compiles and sounds, and
// never writes over anything of theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "player/wave_file.h"
#include "tests/support/subprocess.h"
#include "tools/companion/new_song.h"
#include "tools/companion/song_rendering.h"
#include "tools/song_compiler/song_tables.h"

namespace nightjar {
namespace {

namespace fs = std::filesystem;

// A section's rows map to sample indices as row × kSamplesPerRow × 2, so a section starting at row
// 64 begins at sample 338688.
constexpr int kSamplesPerRow = 2646;
// Every sample's magnitude must stay strictly below this. A sample at 32767, or at -32767 or
// -32768 once `std::abs` is taken as an int, fails the test.
constexpr std::int16_t kFullScale = 32767;
// About -40 dBFS: quiet, but far above a silent stretch's denormal noise.
constexpr double kAudibleRms = 330.0;

// Reads the whole file in binary mode, so the checks after the refusals compare exact bytes.
std::string contentOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(NewSong, CompilesAndEverySectionSoundsWithoutReachingFullScale) {
  // The folder does not exist yet, and its name holds a space. An empty returned string means the
  // song was written.
  const std::string folder = testing::makeTemporaryFolder() + "/my song";
  ASSERT_EQ(companion::writeNewSong(folder), "");

  song::Diagnostics diagnostics(folder);
  const auto tables = song::compileSongFolder(song::DiskSourceFiles(folder), diagnostics);
  // On failure, the first diagnostic line is printed to show why the written song did not compile.
  ASSERT_TRUE(tables) << (diagnostics.lines().empty() ? "" : diagnostics.lines().front());
  EXPECT_FALSE(tables->title.empty());
  ASSERT_FALSE(tables->sections.empty());

  companion::Progress quiet("test");
  const std::vector<std::uint8_t> image = companion::renderSong(tables->image(), quiet);
  // The render must cover every block of the song after the header, so the per-section ranges
  // below stay inside `samples`.
  ASSERT_EQ(image.size(), kWaveHeaderBytes + std::size_t{kBlockBytes} * songBlocks(tables->image()));
  std::vector<std::int16_t> samples((image.size() - kWaveHeaderBytes) / 2);
  // Bytes are copied rather than reinterpreted, and the count is the byte length after the header
  // divided by two.
  std::memcpy(samples.data(), image.data() + kWaveHeaderBytes, samples.size() * 2);

  // The output stage clamps, so a mix that is too loud shows as samples
  // held at full scale.
  for (std::size_t j = 0; j < samples.size(); ++j) {
    ASSERT_LT(std::abs(static_cast<int>(samples[j])), kFullScale) << "sample " << j;
  }
  for (const song::SongSection& section : tables->sections) {
    const std::size_t first = static_cast<std::size_t>(section.firstRow) * kSamplesPerRow * 2;
    const std::size_t end = static_cast<std::size_t>(section.endRow) * kSamplesPerRow * 2;
    double energy = 0.0;
    // The section's RMS is the square root of summed squares over its sample count. A sine peaking
    // near 467 just reaches 330.
    for (std::size_t j = first; j < end; ++j) energy += static_cast<double>(samples[j]) * samples[j];
    EXPECT_GT(std::sqrt(energy / static_cast<double>(end - first)), kAudibleRms) << section.name;
  }
}

TEST(NewSong, GoesOnlyIntoANewOrEmptyFolder) {
  const fs::path scratch = testing::makeTemporaryFolder();
  fs::create_directory(scratch / "empty");
  // An existing but empty folder is accepted like a new one.
  EXPECT_EQ(companion::writeNewSong((scratch / "empty").string()), "");
  EXPECT_TRUE(fs::exists(scratch / "empty" / "song.toml"));

  fs::create_directory(scratch / "work");
  std::ofstream(scratch / "work" / "song.toml") << "tempo = 120.0\n";
  std::ofstream(scratch / "a file") << "mine";
  const struct {
    fs::path folder;
    std::string problem;
  } refusals[] = {
      {scratch / "work", "is not empty"},
      {scratch / "empty", "is not empty"},  // holds the song just written
      {scratch / "a file", "exists and is not a folder"},
  };
  // Only the presence of the problem text is required, so the message may carry more words around
  // it.
  for (const auto& refusal : refusals) {
    EXPECT_NE(companion::writeNewSong(refusal.folder.string()).find(refusal.problem), std::string::npos)
        << refusal.folder;
  }
  EXPECT_EQ(contentOf(scratch / "work" / "song.toml"), "tempo = 120.0\n");
  EXPECT_EQ(contentOf(scratch / "a file"), "mine");
  // "work" must still hold only its one entry, so nothing was written beside the user's file.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "work"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace nightjar
