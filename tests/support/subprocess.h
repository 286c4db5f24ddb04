// Runs a program of the build in a folder and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace nightjar::testing {

struct ProcessResult {
  int exitStatus;  // -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory);

// A new empty folder under the system's temporary folder.
std::string makeTemporaryFolder();

}  // namespace nightjar::testing
