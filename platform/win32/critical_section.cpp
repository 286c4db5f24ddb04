// The lock behind CriticalSection: a Win32 critical section.
#include "platform/critical_section.h"

#include <windows.h>

#include <new>

namespace nightjar {

namespace {
// The section lives in place inside storage_, so it must fit its bytes and alignment.
static_assert(sizeof(CRITICAL_SECTION) <= CriticalSection::kStorageBytes && alignof(CRITICAL_SECTION) <= 8);

CRITICAL_SECTION* sectionIn(std::byte* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
}  // namespace

// Placement new only makes the storage an object; InitializeCriticalSection then sets it up, and
// DeleteCriticalSection must run before the storage goes.
CriticalSection::CriticalSection() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(sectionIn(storage_)); }
void CriticalSection::enter() { EnterCriticalSection(sectionIn(storage_)); }
void CriticalSection::leave() { LeaveCriticalSection(sectionIn(storage_)); }

}  // namespace nightjar
