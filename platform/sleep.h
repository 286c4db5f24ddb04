// Yielding the processor for a while.
#pragma once

namespace nightjar {

void sleepMilliseconds(unsigned milliseconds);

}  // namespace nightjar
