#include "platform/console.h"

namespace nightjar {

// A page has no console of the program's own: the banner and messages are
// for the terminal player, and the page reports failures itself.
void printConsole(const char*) {}

void printError(const char*) {}

}  // namespace nightjar
