// Readable words for the failures that Win32 and DirectSound report.
#pragma once

#include <windows.h>

#include <string>

namespace nightjar {

// The system's text for an error code from GetLastError, without its line end.
std::string describeSystemError(DWORD error);

// "<call> failed: <name or system text> (0x<code>)".
std::string describeFailedCall(const char* call, HRESULT result);

}  // namespace nightjar
