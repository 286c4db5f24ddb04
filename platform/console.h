// Text output of the program: the console messages and error lines.
#pragma once

namespace nightjar {

// Writes the text to standard output as it stands, without adding anything.
// A standard output that cannot take it (a closed pipe, a full disk) is
// reported once on standard error, and the program goes on without it.
void printConsole(const char* text);

// Writes one line to standard error; used for failures that the console texts
// alone would hide.
void printError(const char* text);

}  // namespace nightjar
