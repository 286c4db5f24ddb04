// Running a program of the build with CreateProcess.
#include "tests/support/subprocess.h"

#include <windows.h>

#include <cstring>
#include <filesystem>

namespace nightjar::testing {

namespace {

// Quoted so that the C runtime splits the command line back into the same
// arguments.
std::string quoted(const std::string& argument) {
  // A plain argument passes through as it is; an empty one is quoted so that it still counts as an
  // argument.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string result = "\"";
  // Backslashes are held back because their meaning depends on what follows: before a quote they
  // escape it, anywhere else they are literal.
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the held backslashes are doubled and one is added to escape the quote: a\"b
    // becomes "a\\\"b".
    result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, '\\');
  return result + '"';
}

// The test's own environment, but with the sound server pointed nowhere:
// under wine DirectSound plays through PulseAudio, and tests never reach a
// real sound server.
std::string childEnvironment() {
  static constexpr char kServer[] = "PULSE_SERVER=";
  std::string block;
  char* strings = GetEnvironmentStringsA();
  // The environment block is a run of NUL-terminated strings that ends with an empty string.
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    // The comparison ignores case, so any existing PULSE_SERVER entry is dropped whatever its case
    // and the child sees only the one added below.
    if (_strnicmp(entry, kServer, sizeof kServer - 1) != 0) block.append(entry).push_back('\0');
  }
  FreeEnvironmentStringsA(strings);
  block.append(kServer).append("unix:/nonexistent/nightjar-test").push_back('\0');
  // This second NUL ends the block.
  block.push_back('\0');
  return block;
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory) {
  // The pipe handles are made inheritable so that the child can receive the write end.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return {-1, "CreatePipe failed"};
  // Only the write end is passed to the child; the read end stays in this process alone.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  // The same absolute path serves as the application name and as the first argument of the command
  // line.
  const std::string path = std::filesystem::absolute(program).string();
  std::string commandLine = quoted(path);
  for (const std::string& argument : arguments) commandLine += ' ' + quoted(argument);
  std::string environment = childEnvironment();
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                                      workingDirectory.c_str(), &startup, &process);
  // This process drops its copy of the write end straight away; while it held one, ReadFile would
  // never see the pipe end after the child exits.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return {-1, "CreateProcess failed for " + path};
  }

  ProcessResult result{-1, {}};
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
  CloseHandle(readEnd);
  // The wait comes after all output has been read, so a child blocked writing to a full pipe is
  // always drained first.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  // exitStatus stays -1 when the exit code can't be read, and endingSignal is always 0 on this
  // platform.
  if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

std::string makeTemporaryFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Names carry the process id and an attempt counter; create_directory returns false for a name
  // that already exists, so leftover folders move on to the next attempt.
  for (unsigned attempt = 0;; ++attempt) {
    const std::filesystem::path folder =
        base / ("nightjar-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(folder)) return folder.string();
  }
}

}  // namespace nightjar::testing
