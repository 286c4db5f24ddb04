// Running a program of the build with fork and exec.
#include "tests/support/subprocess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace nightjar::testing {

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {-1, "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
    // Tests never reach a real sound server, even on a desktop.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/nightjar-test", 1);
    ::setenv("PIPEWIRE_REMOTE", "/nonexistent/nightjar-test", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ProcessResult result{-1, {}};
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

std::string makeTemporaryFolder() {
  // Under TMPDIR when it is set, as the system's other programs do.
  std::string pattern = (std::filesystem::temp_directory_path() / "nightjar-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace nightjar::testing
