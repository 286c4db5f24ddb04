// How edits reach a live session: rows still ahead are swapped in place at
// the first changed row that the play side has not rendered yet; any other
// change renders the changed instruments again from the start beside
// playback and hands them over at a row; instruments an edit leaves alone
// are never rebuilt. The work comes in small steps, so that a thread of its
// own (the terminal) or the thread that also plays (the page's worker) can
// drive it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/live/lane.h"
#include "tools/live/live_session.h"
#include "tools/live/song_changes.h"
#include "tools/live/song_version.h"

namespace nightjar::live {

// An edit that the play side plays from `block` on.
struct HeardEdit {
  std::int32_t version;
  InstrumentSet instruments;
  std::int32_t block;
  std::int32_t position;
  std::int32_t row;  // within the position
  // When the edit was saved, on the clock of whoever handed it in.
  std::int64_t savedMilliseconds;
};

enum class LaneBuild { None, Parked, CatchUp };

enum class StudioStep {
  Idle,     // nothing to do until the next edit
  Working,  // more to do at once
  Waiting,  // for the play side to take something at a block boundary
};

class StudioCore {
 public:
  // `song` is the version that `session` plays, with the patch seeds its
  // lane was built with; `now` reads the clock that edits are stamped on.
  StudioCore(LiveSession& session, std::shared_ptr<const SongVersion> song, PatchSeeds seeds,
             std::function<std::int64_t()> now);
  StudioCore(const StudioCore&) = delete;
  StudioCore& operator=(const StudioCore&) = delete;

  // The version edits are numbered after: the one taken last.
  std::int32_t latestVersion() const { return pending_ ? pending_->song->number() : latest().number(); }
  // The latest version work has started on.
  const SongVersion& latest() const { return *versions_.back(); }
  // Takes the next version; it replaces one handed in before that work has
  // not started on yet.
  void edit(std::shared_ptr<const SongVersion> next, std::int64_t savedMilliseconds);
  // Does one small piece of work: a block of a lane, or building one.
  StudioStep step();
  // The lane the next step builds, if any: the one long step, longest for a
  // parked lane, which holds every instrument. A caller that also plays
  // renders further ahead before it.
  LaneBuild laneBuiltNext() const {
    if (job_ == Job::BuildParked) return LaneBuild::Parked;
    return job_ == Job::BuildCatchUp ? LaneBuild::CatchUp : LaneBuild::None;
  }
  // The edits heard since the last call.
  std::vector<HeardEdit> takeHeard();
  // Takes the parked lane back and destroys what the play side let go of.
  void finish();

  static std::string instrumentList(const SongVersion& song, InstrumentSet instruments);

 private:
  enum class Job { None, BuildParked, Parking, Rows, BuildCatchUp, CatchUp, Offered };
  struct Pending {
    std::shared_ptr<const SongVersion> song;
    std::int64_t savedMilliseconds;
  };
  // An applied edit, heard once the play side plays it from `block` on.
  struct Report {
    std::int32_t version;
    InstrumentSet instruments;
    std::int32_t block;
    std::int32_t row;
    std::int64_t savedMilliseconds;
  };

  void takeRetired();
  bool startParking();
  void stepParking();
  bool startCatchUpAfterJump();
  void startEdit(Pending pending);
  void stepRows();
  void startCatchUp(std::shared_ptr<const SongVersion> next, InstrumentSet instruments, bool forEdit);
  void buildCatchUp();
  void stepCatchUp();
  void stepOffered();
  void concludeEdit();
  void collectHeard();

  LiveSession& session_;
  std::shared_ptr<const SongVersion> song_;
  PatchSeeds seeds_;
  std::function<std::int64_t()> now_;
  // The version in which each instrument last changed.
  std::array<std::int32_t, kInstrumentCount> changedIn_{};
  std::int32_t jumpsSeen_ = 0;
  // Lanes may still read the rows of any version the session has played.
  std::vector<std::shared_ptr<const SongVersion>> versions_;
  std::optional<Pending> pending_;
  std::vector<Report> reports_;
  std::vector<HeardEdit> heard_;

  Job job_ = Job::None;
  // A lane that has played a loop's pass and can return to its saved start
  // for another, at the version work has started on last.
  std::unique_ptr<Lane> spare_;
  // The job's state: the lane it renders, the edit it applies.
  std::unique_ptr<Lane> lane_;
  std::shared_ptr<const SongVersion> next_;
  std::shared_ptr<const SongVersion> catchUpSong_;
  InstrumentSet catchUpInstruments_;
  bool catchUpForEdit_ = false;
  InstrumentSet offered_;
  std::int32_t offerBlock_ = 0;
  SongChanges changes_;
  InstrumentSet rebuilt_;
  std::int32_t firstRow_ = 0;
  std::int64_t saved_ = 0;
};

}  // namespace nightjar::live
