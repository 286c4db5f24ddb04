// Runs a program of the build in a folder and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace nightjar::testing {

struct ProcessResult {
  int exitStatus;        // -1 when it did not exit normally
  std::string output;    // standard output and standard error together
  int endingSignal = 0;  // the signal that ended it, 0 when it exited
};

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory);

#ifndef _WIN32
// Sends `signal` once the program's output contains `cue`, then waits for it.
ProcessResult runProgramAndSignal(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory, const std::string& cue, int signal);

// Runs the program with its standard output on a pipe that nobody reads,
// closed before it starts; `output` holds its standard error.
ProcessResult runProgramWithClosedOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         const std::string& workingDirectory);
#endif

// A new empty folder under the system's temporary folder.
std::string makeTemporaryFolder();

}  // namespace nightjar::testing
