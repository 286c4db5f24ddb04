// A lock for state that two threads might touch; in this program it is
// taken on one thread only and so never waits.
#pragma once

#include <mutex>

namespace nightjar {

class CriticalSection {
 public:
  void enter() { mutex_.lock(); }
  void leave() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace nightjar
