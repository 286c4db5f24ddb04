// Running a program of the build with fork and exec.
#include "tests/support/subprocess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace nightjar::testing {

namespace {

struct Started {
  pid_t child = -1;
  int output = -1;  // the reading end of the child's output
};

// The program with its standard error, and its standard output unless
// `closedOutput`, on one pipe; with `closedOutput` its standard output is a
// pipe whose reading end is already closed.
Started start(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workingDirectory, bool closedOutput) {
  int pipeEnds[2];
  int closedEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  if (closedOutput && ::pipe(closedEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    if (closedOutput) {
      ::close(closedEnds[0]);
      ::dup2(closedEnds[1], STDOUT_FILENO);
      ::close(closedEnds[1]);
    } else {
      ::dup2(pipeEnds[1], STDOUT_FILENO);
    }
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
  if (closedOutput) {
    ::close(closedEnds[0]);
    ::close(closedEnds[1]);
  }
  return {child, pipeEnds[0]};
}

// Reads the output to its end, sending `signal` once it contains `cue`, and
// waits for the program.
ProcessResult finish(const Started& started, const std::string& cue = {}, int signal = 0) {
  ProcessResult result{-1, {}};
  if (started.child < 0) return {-1, "the program could not be started"};
  bool signalled = signal == 0;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(started.output, buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
    if (!signalled && result.output.find(cue) != std::string::npos) {
      ::kill(started.child, signal);
      signalled = true;
    }
  }
  ::close(started.output);
  int status = 0;
  ::waitpid(started.child, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.endingSignal = WTERMSIG(status);
  return result;
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory) {
  return finish(start(program, arguments, workingDirectory, false));
}

ProcessResult runProgramAndSignal(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory, const std::string& cue, int signal) {
  return finish(start(program, arguments, workingDirectory, false), cue, signal);
}

ProcessResult runProgramWithClosedOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         const std::string& workingDirectory) {
  return finish(start(program, arguments, workingDirectory, true));
}

std::string makeTemporaryFolder() {
  // Under TMPDIR when it is set, as the system's other programs do.
  std::string pattern = (std::filesystem::temp_directory_path() / "nightjar-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace nightjar::testing
