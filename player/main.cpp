#include "platform/console.h"

int main() {
  nightjar::printConsole("Nightjar\n");
  return 0;
}
