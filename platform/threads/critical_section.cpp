// The lock behind CriticalSection on Linux and in the page: a standard mutex,
// which the page's one thread never has to wait for.
#include "platform/critical_section.h"

#include <mutex>
#include <new>

namespace nightjar {

namespace {
static_assert(sizeof(std::mutex) <= CriticalSection::kStorageBytes && alignof(std::mutex) <= 8);

std::mutex& mutexIn(std::byte* storage) { return *std::launder(reinterpret_cast<std::mutex*>(storage)); }
}  // namespace

CriticalSection::CriticalSection() { new (storage_) std::mutex(); }
CriticalSection::~CriticalSection() { mutexIn(storage_).~mutex(); }
void CriticalSection::enter() { mutexIn(storage_).lock(); }
void CriticalSection::leave() { mutexIn(storage_).unlock(); }

}  // namespace nightjar
