// A patch graph: numbered module slots run in slot order, connections that
// only count from lower slots, reachability marking and pooled block assignment.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/event.h"
#include "engine/module_factory.h"
#include "engine/parameter_address.h"
#include "framework/module.h"

namespace nightjar {

inline constexpr std::int32_t kMaxGraphSlots = 33;

class ModuleGraph {
 public:
  // Takes its slot count, output slot and flags from the role; pooled roles
  // lend their modules' outputs from `pool`.
  ModuleGraph(GraphRole role, BlockPool* pool);
  ~ModuleGraph();
  ModuleGraph(const ModuleGraph&) = delete;
  ModuleGraph& operator=(const ModuleGraph&) = delete;

  void processGraph(std::int32_t frames);
  void noteOnGraph(float pitch, std::int32_t velocity);
  void noteOffGraph();
  void setSampleRateAll(float rate);
  void setBlockSizeAll(std::int32_t frames);
  void prepareAll();
  float tailTimeOf();

  void refreshSounding();
  void markReachable();
  void assignBlocks();

  // Builds a module of the type in `slot`, owned by `voice` (null for the
  // instrument-level graphs). A type the role does not allow ends the process.
  void createModule(std::int32_t typeCode, std::int32_t slot, VoiceContext* voice, InstrumentContext& instrument);
  // Puts a built module into its slot (its index) and gives it its rate, block size and outputs.
  void installModule(std::unique_ptr<Module> module);
  // Connects within this graph, or from `sourceGraph` when one is given.
  void connect(const PatchCommandPayload& command, const ModuleGraph* sourceGraph = nullptr);
  // Sets the parameter of the module in the address's slot, held inside its
  // range; an empty slot ignores it. The address's graph is not consulted.
  void setParameterAt(const ParameterAddress& address, float value);

  // Null for an empty or out-of-range slot.
  Module* moduleAt(std::int32_t slot) const {
    return slot >= 0 && slot < slotCount ? slots_[static_cast<std::size_t>(slot)] : nullptr;
  }
  Module* outputModule() const { return moduleAt(outputSlot); }
  Module* const* slotArray() const { return slots_; }

  const GraphRole role;
  const std::int32_t slotCount;
  const std::int32_t outputSlot;
  const bool forwardsNotes;
  const bool tracksReachability;
  const bool tracksActivityReport;
  const bool processOnlyMarked;
  bool sounding = false;
  bool reportsActivity = true;

 private:
  void returnHeldBlocks();
  // Returns the held blocks and frees every module.
  void clearGraph();

  BlockPool* pool_;
  Module* slots_[kMaxGraphSlots] = {};
  // Every module built here, including ones a later creation replaced in
  // their slot: connections may still point at those.
  std::vector<std::unique_ptr<Module>> owned_;
};

}  // namespace nightjar
