// Readable words for Win32 error codes and DirectSound's results.
#include "platform/win32/system_error.h"

#include <dsound.h>

#include <cstdio>

namespace nightjar {

namespace {

struct NamedResult {
  HRESULT result;
  const char* name;
};

// The system's message table knows nothing of DirectSound's own codes.
constexpr NamedResult kDirectSoundResults[] = {
    {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
    {DSERR_NODRIVER, "DSERR_NODRIVER: no sound output device"},
    {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
};

// The code is always printed as eight upper-case hex digits, as 0x80070057 for E_INVALIDARG.
std::string hexadecimal(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

// The system allocates the message buffer, which is why it is released with LocalFree. An unknown
// code reads "error <decimal>", and trailing line ends and spaces are trimmed.
std::string describeSystemError(DWORD error) {
  char* message = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = length > 0 ? std::string(message, length) : "error " + std::to_string(error);
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The lookup order is DirectSound's own names first, then the Win32 code inside a FACILITY_WIN32
// result. For example, 0x80070057 yields code 87 and the system's text for an invalid parameter.
std::string describeFailedCall(const char* call, HRESULT result) {
  std::string words;
  for (const NamedResult& named : kDirectSoundResults)
    if (named.result == result) words = named.name;
  // Generic results (invalid argument, out of memory) are in the system's table.
  if (words.empty() && HRESULT_FACILITY(result) == FACILITY_WIN32) words = describeSystemError(HRESULT_CODE(result));
  // Any other result is looked up whole in the system's table. If it is not found there, the
  // result reads "error <decimal>".
  if (words.empty()) words = describeSystemError(static_cast<DWORD>(result));
  return std::string(call) + " failed: " + words + " (" + hexadecimal(result) + ")";
}

}  // namespace nightjar
