// The small song source compiled into live song versions, edited a line at a
// time, and rendered whole as the reference that live playback must equal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_format.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "tests/tools/song_source_fixture.h"
#include "tools/live/song_version.h"

namespace nightjar::live {

using song::SongFixture;

// The fixture's three positions and a little of the silence after them.
inline constexpr std::int32_t kBlocks = 2100;

inline std::shared_ptr<const SongVersion> compiled(const SongFixture& fixture, std::int32_t number) {
  song::CompileOutcome outcome = song::compileFixture(fixture.files());
  EXPECT_TRUE(outcome.tables.has_value());
  return std::make_shared<const SongVersion>(std::move(*outcome.tables), number);
}

inline SongFixture edited(std::string SongFixture::*file, const std::string& old, const std::string& now) {
  SongFixture fixture;
  std::string& text = fixture.*file;
  text.replace(text.find(old), old.size(), now);
  return fixture;
}

inline std::vector<std::int16_t> fullRender(const SongVersion& song) {
  Synthesizer synthesizer(song.image());
  Sequencer sequencer(synthesizer);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kBlocks) * kBlockSamples);
  for (std::int32_t b = 0; b < kBlocks; ++b)
    sequencer.renderBlock(&samples[static_cast<std::size_t>(b) * kBlockSamples]);
  return samples;
}

}  // namespace nightjar::live
