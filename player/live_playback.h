// Live mode: plays a source through the default sound output while it renders.
#pragma once

#include "player/block_source.h"

namespace nightjar {

// Pre-fills ten seconds, starts playback, keeps the ring filled until the
// source has ended, lets everything written be heard and closes the device.
// Returns the process's exit status: 0 when the song played out, 128 plus the
// signal's number when Ctrl-C or SIGTERM stopped it, 1 when the sound output
// failed.
int playLive(BlockSource& source);

}  // namespace nightjar
