/*
 * Runs a patch graph whose slot count, output slot and flags come from its role. Creating or
 * connecting a module re-marks reachability from the output module and, in pooled graphs,
 * reassigns every output block from the pool. processGraph runs modules in slot order, then
 * refreshes whether the output still sounds. The graph owns every module it built; slots only
 * point at them.
 */
#include "engine/module_graph.h"

#include <cstdlib>

#include "modules/module_registry.h"

namespace nightjar {

namespace {

struct RoleShape {
  std::int32_t slotCount;
  std::int32_t outputSlot;
  bool forwardsNotes, tracksReachability, tracksActivityReport, processOnlyMarked, pooled;
};

// Voice graphs have 33 slots with the output in slot 32; instrument graphs have 30 with the output
// in 29. The modulation roles have no output slot, so outputModule returns null for them. They are
// unpooled and process every module.
constexpr RoleShape shapeOf(GraphRole role) {
  switch (role) {
    case GraphRole::Voice: return {33, 32, true, true, true, true, true};
    case GraphRole::VoiceModulation: return {32, -1, true, false, false, false, false};
    case GraphRole::Instrument: return {30, 29, false, true, false, true, true};
    case GraphRole::SharedModulation: return {16, -1, false, false, false, false, false};
  }
  return {0, -1, false, false, false, false, false};
}

}  // namespace

ModuleGraph::ModuleGraph(GraphRole graphRole, BlockPool* pool)
    : role(graphRole),
      slotCount(shapeOf(graphRole).slotCount),
      outputSlot(shapeOf(graphRole).outputSlot),
      forwardsNotes(shapeOf(graphRole).forwardsNotes),
      tracksReachability(shapeOf(graphRole).tracksReachability),
      tracksActivityReport(shapeOf(graphRole).tracksActivityReport),
      processOnlyMarked(shapeOf(graphRole).processOnlyMarked),
      pool_(shapeOf(graphRole).pooled ? pool : nullptr) {}

ModuleGraph::~ModuleGraph() { clearGraph(); }

void ModuleGraph::processGraph(std::int32_t frames) {
  for (std::int32_t i = 0; i < slotCount; ++i) {
    Module* module = slots_[i];
    // Graphs that process only marked modules skip those that markReachable did not mark. Because
    // modules run in slot order, sources in lower slots have already run.
    if (module == nullptr || (processOnlyMarked && !module->isMarked())) continue;
    module->process(frames);
    module->markProcessed();
  }
  refreshSounding();
}

void ModuleGraph::noteOnGraph(float pitch, std::int32_t velocity) {
  if (!forwardsNotes) return;
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->noteOn(pitch, velocity);
  refreshSounding();
}

void ModuleGraph::noteOffGraph() {
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->noteOff();
}

void ModuleGraph::setSampleRateAll(float rate) {
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->setSampleRate(rate);
}

void ModuleGraph::setBlockSizeAll(std::int32_t frames) {
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->setBlockSize(frames);
}

void ModuleGraph::prepareAll() {
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->prepare();
}

float ModuleGraph::tailTimeOf() {
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->forgetTailTime();
  Module* output = outputModule();
  return output != nullptr ? output->tailTime() : 0.0f;
}

void ModuleGraph::refreshSounding() {
  if (!tracksReachability) return;
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->forgetActivity();
  Module* output = outputModule();
  sounding = output != nullptr && output->isActive(true);
}

void ModuleGraph::markReachable() {
  if (!tracksReachability) return;
  for (std::int32_t i = 0; i < slotCount; ++i)
    if (slots_[i] != nullptr) slots_[i]->unmark();
  // Marking starts at the output module. Without one nothing is marked, and a graph that processes
  // only marked modules processes nothing.
  if (Module* output = outputModule()) output->mark();
  refreshSounding();
}

void ModuleGraph::returnHeldBlocks() {
  for (std::int32_t i = 0; i < slotCount; ++i) {
    Module* module = slots_[i];
    if (module == nullptr) continue;
    for (std::int32_t j = 0; j < module->outputCount(); ++j) {
      // Releases until the count reaches zero: a block lent with refCount 3 is released three
      // times.
      SignalBlock* block = module->outputBlock(j);
      while (block != nullptr && block->refCount > 0) block->release();
    }
  }
}

void ModuleGraph::assignBlocks() {
  if (pool_ == nullptr) return;
  returnHeldBlocks();
  auto releaseInputs = [](Module& module) {
    for (std::int32_t i = 0; i < kMaxInputs; ++i)
      if (SignalBlock* input = module.inputBlock(i)) input->release();
  };
  for (std::int32_t i = 0; i < slotCount; ++i) {
    Module* module = slots_[i];
    // Only marked modules get blocks. Walking in slot order hands out each module's outputs after
    // its sources' outputs.
    if (module == nullptr || !module->isMarked()) continue;
    // Inputs are released after the outputs are acquired unless the module asks otherwise. This
    // order decides whether a block just freed by its inputs is back in the pool when its outputs
    // are acquired.
    if (module->releasesInputsFirst()) releaseInputs(*module);
    // A VoiceMix keeps its own output block, which renderInstrument fills with the voices; the
    // pool lends it none.
    if (module->typeCode() != static_cast<std::int32_t>(ModuleType::VoiceMix)) {
      for (std::int32_t j = 0; j < module->outputCount(); ++j) {
        SignalBlock* block = pool_->acquire();
        // Each consumer releases the block once, so a block feeding two inputs starts at 2.
        block->refCount = module->consumerCount(j);
        module->setOutputBlock(j, block);
      }
    }
    if (!module->releasesInputsFirst()) releaseInputs(*module);
  }
  if (Module* output = outputModule())
    for (std::int32_t j = 0; j < output->outputCount(); ++j)
      if (output->outputBlock(j) != nullptr) output->outputBlock(j)->release();
}

void ModuleGraph::createModule(std::int32_t typeCode, std::int32_t slot, VoiceContext* voice,
                               InstrumentContext& instrument) {
  if (slot < 0 || slot >= slotCount) return;
  if (!typeAllowedIn(typeCode, role)) std::exit(disallowedTypeStatus(typeCode, role));
  installModule(nightjar::createModule(typeCode, ModulePlace{voice, &instrument, slot, typeCode}));
}

void ModuleGraph::installModule(std::unique_ptr<Module> module) {
  Module* created = module.get();
  owned_.push_back(std::move(module));
  slots_[created->index()] = created;
  created->takeFormatFromOwner();
  if (pool_ == nullptr) created->ownUnlentOutputs();
  // Marking must come before assignment, which only serves marked modules.
  markReachable();
  assignBlocks();
}

void ModuleGraph::connect(const PatchCommandPayload& command, const ModuleGraph* sourceGraph) {
  Module* source = (sourceGraph != nullptr ? sourceGraph : this)->moduleAt(command.moduleIndex);
  Module* destination = moduleAt(command.destModule);
  const bool inRange = source != nullptr && destination != nullptr && command.destInput >= 0 &&
                       command.destInput < kMaxInputs && command.sourceOutput >= 0 &&
                       command.sourceOutput < source->outputCount();
  if (!inRange) return;
  destination->setInput(command.destInput, {source, command.sourceOutput});
  // The consumer count raised here becomes the output block's refCount in assignBlocks.
  source->addConsumer(command.sourceOutput);
  if (tracksActivityReport) {
    Module* output = outputModule();
    // With no output module yet, the graph counts as reporting activity.
    reportsActivity = output == nullptr || output->reportsActivity();
  }
  markReachable();
  assignBlocks();
}

void ModuleGraph::setParameterAt(const ParameterAddress& address, float value) {
  if (Module* module = moduleAt(address.slot)) {
    module->setParameter(address.number, clampedParameter(module->typeCode(), address.number, value));
  }
}

void ModuleGraph::clearGraph() {
  // Blocks go back to the pool while the modules holding them still exist.
  if (pool_ != nullptr) returnHeldBlocks();
  for (std::int32_t i = 0; i < slotCount; ++i) slots_[i] = nullptr;
  owned_.clear();
}

}  // namespace nightjar
