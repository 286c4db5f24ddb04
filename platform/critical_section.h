// A lock for state that two threads might touch; in this program it is
// taken on one thread only and so never waits.
#pragma once

#include <cstddef>

namespace nightjar {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter();
  void leave();

  // Room for the system's own lock (40 bytes on the 64-bit systems), made in
  // place by the platform's source so that this header needs no system header.
  static constexpr std::size_t kStorageBytes = 40;

 private:
  alignas(8) std::byte storage_[kStorageBytes];
};

}  // namespace nightjar
