// Names and kinds of the graphs a patch is written in.
#include "tools/song_compiler/song_source.h"

namespace nightjar::song {

// Both modulation graphs return kind 2, so shared- and voice-modulation modules share one set of
// slots and are told apart only by slot number.
int graphKind(Graph graph) {
  switch (graph) {
    case Graph::Voice: return 0;
    case Graph::Instrument: return 1;
    case Graph::SharedModulation:
    case Graph::VoiceModulation: return 2;
    case Graph::Settings: return 3;
  }
  // Reached only for a value outside the enumerators, which falls back to kind 0.
  return 0;
}

// Gives the spelling used in diagnostics; unlike graphKind, it keeps the two modulation graphs
// apart.
std::string_view graphName(Graph graph) {
  switch (graph) {
    case Graph::Voice: return "voice";
    case Graph::Instrument: return "instrument";
    case Graph::SharedModulation: return "shared-modulation";
    case Graph::VoiceModulation: return "voice-modulation";
    case Graph::Settings: return "settings";
  }
  return "";
}

}  // namespace nightjar::song
