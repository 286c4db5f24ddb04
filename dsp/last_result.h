// The result of a costly pure function for the argument it was last given.
#pragma once

#include <cstring>

namespace nightjar {

// Filter designs redone every few frames mostly see the same cutoff, gain or
// resonance as the time before; holding the last result skips the elementary
// function then. Arguments match by their bits, so a -0 never takes the
// result of a +0 and a NaN is always recomputed.
template <class Value>
class LastResult {
 public:
  template <class Function>
  Value operator()(Value argument, Function function) {
    if (!held_ || std::memcmp(&argument, &argument_, sizeof(Value)) != 0) {
      argument_ = argument;
      result_ = function(argument);
      held_ = true;
    }
    return result_;
  }

 private:
  Value argument_{};
  Value result_{};
  bool held_ = false;
};

}  // namespace nightjar
