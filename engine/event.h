// Events: everything that changes an instrument after construction, from
// notes to the building of its module graphs, as fixed 80-byte records.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "platform/critical_section.h"

namespace nightjar {

enum EventType : std::int32_t {
  NoteOn = 0,
  NoteOff = 1,
  SetParameter = 6,
  PatchCommand = 9,
  ModRouting = 10,
};

enum PatchCommandCode : std::int32_t { CreateModule = 4, Connect = 8 };

struct PatchCommandPayload {
  std::int32_t kind = 0;
  std::int32_t command = 0;
  std::int32_t moduleType = 0;
  std::int32_t moduleIndex = 0;  // the module to create, or the source module of a connection
  std::int32_t sourceOutput = 0;
  std::int32_t destModule = 0;
  std::int32_t destInput = 0;
  std::int32_t unused[2] = {};
};

enum RouteOperation : std::int32_t { SetAmount = 0, AddRoute = 1, RemoveRoute = 2 };

struct ModRoutingPayload {
  std::int32_t op = 0;
  std::int32_t targetAddress = 0;
  std::int32_t sourceAddress = 0;
  std::int32_t unused = 0;  // keeps the event at its fixed size
  float amount = 0.0f;
};

struct Event {
  std::int32_t type = 0;
  std::int32_t note = 0;
  std::int32_t velocity = 0;
  std::int32_t address = 0;
  float value = 0.0f;
  std::int32_t delay = 0;  // samples until due
  PatchCommandPayload patchCommand{};
  ModRoutingPayload modRouting{};
};
static_assert(sizeof(Event) == 80);

inline constexpr std::int32_t kQueueCapacity = 2560;

struct EventQueue {
  // Appends the event; one beyond capacity is dropped rather than written out of bounds.
  void append(const Event& event) {
    if (count < kQueueCapacity) new (&slots_[static_cast<std::size_t>(count++)]) Event(event);
  }
  // Event i, below count.
  Event& at(std::int32_t i) { return *std::launder(reinterpret_cast<Event*>(&slots_[static_cast<std::size_t>(i)])); }

  std::int32_t count = 0;
  CriticalSection lock;

 private:
  // A queue holds far more events than a song ever has waiting. Its slots are
  // raw bytes that only append writes, so a queue made without zeroing them
  // (`new EventQueue`, without braces) takes memory only for the slots a song uses.
  struct alignas(Event) Slot {
    unsigned char bytes[sizeof(Event)];
  };
  std::array<Slot, kQueueCapacity> slots_;
};

}  // namespace nightjar
