/*
 * Records the heap blocks allocated on a thread while a Recording is active, so that their
 * contents can later be saved and written back. The global new and delete defined at the end of
 * the file pass every block through noteAllocated and noteReleased, which act only when this
 * thread's recording pointer is set. Recording and Pause nest by keeping the pointer they replaced
 * and putting it back when destroyed. save() cuts each block into page-bounded pieces, marks each
 * piece zero or copied, and packs the copied ones into one buffer. restore() walks the same pieces
 * in the same order, so blocks_ must not change between the two.
 */
#include "platform/allocation_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace nightjar {

namespace {

// Per thread, so allocations made on other threads are never noted; null while nothing records.
thread_local AllocationRecord* recording = nullptr;

// Eight bytes at a time: the WebAssembly build's memcmp goes byte by byte.
bool allZero(const unsigned char* bytes, std::size_t count) {
  std::uint64_t any = 0;
  std::size_t k = 0;
  // OR-ing whole words leaves any nonzero only if some byte was nonzero; with count 13 this covers
  // one word, and the tail loop covers the other 5 bytes.
  for (; k + sizeof(std::uint64_t) <= count; k += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + k, sizeof word);
    any |= word;
  }
  for (; k < count; ++k) any |= bytes[k];
  return any == 0;
}

// Where the page that holds `at` starts, when that is `at`, or else the next.
unsigned char* pageStartFrom(unsigned char* at) {
  // With page size P and `at` 100 bytes into its page, this returns at + (P - 100); an aligned
  // `at` is returned unchanged.
  const auto intoPage = reinterpret_cast<std::uintptr_t>(at) % kMemoryPageBytes;
  return intoPage == 0 ? at : at + (kMemoryPageBytes - intoPage);
}

}  // namespace

template <typename Visit>
void AllocationRecord::forEachPiece(Visit visit) const {
  for (const Block& block : blocks_) {
    unsigned char* const end = block.start + block.bytes;
    for (unsigned char* at = block.start; at < end;) {
      // Searching from at + 1 gives the next boundary strictly after `at`, so each piece ends on a
      // boundary or at the block's end. Only an aligned piece can be P bytes long, so P-sized
      // pieces are exactly the whole pages.
      unsigned char* const next = std::min(end, pageStartFrom(at + 1));
      visit(at, static_cast<std::size_t>(next - at));
      at = next;
    }
  }
}

// The replaced pointer is restored by the destructor, so these objects must be destroyed in
// reverse order of creation.
AllocationRecord::Recording::Recording(AllocationRecord& record) : outer_(recording) { recording = &record; }

AllocationRecord::Recording::~Recording() { recording = outer_; }

AllocationRecord::Pause::Pause() : paused_(recording) { recording = nullptr; }

AllocationRecord::Pause::~Pause() { recording = paused_; }

void AllocationRecord::noteAllocated(void* block, std::size_t bytes) {
  AllocationRecord* record = recording;
  if (record == nullptr || block == nullptr || bytes == 0) return;
  // push_back may grow the vector through operator new, which would note the vector's own storage
  // in blocks_; pausing keeps it out.
  const Pause ownGrowth;
  record->blocks_.push_back({static_cast<unsigned char*>(block), bytes});
}

void AllocationRecord::noteReleased(void* block) {
  AllocationRecord* record = recording;
  if (record == nullptr || block == nullptr) return;
  // What a build gives back is mostly what it took last: a vector that grew.
  std::vector<Block>& blocks = record->blocks_;
  // Only the newest matching entry is erased; a pointer that was never noted is ignored.
  for (std::size_t k = blocks.size(); k-- > 0;) {
    if (blocks[k].start == block) {
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

std::size_t AllocationRecord::recordedBytes() const {
  std::size_t bytes = 0;
  for (const Block& block : blocks_) bytes += block.bytes;
  return bytes;
}

void AllocationRecord::save() {
  // Which whole pages were ever written, block by block in the pieces' order.
  std::vector<bool> written;
  for (const Block& block : blocks_) {
    unsigned char* const firstWhole = pageStartFrom(block.start);
    unsigned char* const end = block.start + block.bytes;
    // A block with no whole page adds no flags, just as forEachPiece gives it no P-sized piece.
    // With start 100 bytes into a page and length 2P, firstWhole is start + P - 100 and one page
    // is counted.
    if (firstWhole + kMemoryPageBytes > end) continue;
    const std::size_t pages = static_cast<std::size_t>(end - firstWhole) / kMemoryPageBytes;
    const auto flags = std::make_unique<bool[]>(pages);
    findWrittenPages(firstWhole, pages, flags.get());
    written.insert(written.end(), flags.get(), flags.get() + pages);
  }
  pieceKinds_.clear();
  copyBytes_ = 0;
  std::size_t wholePage = 0;
  forEachPiece([&](const unsigned char* piece, std::size_t bytes) {
    // The && increments wholePage only for whole pages, keeping it in step with the flags appended
    // above; a page never written counts as zero without being read.
    const bool untouched = bytes == kMemoryPageBytes && !written[wholePage++];
    const bool zero = untouched || allZero(piece, bytes);
    pieceKinds_.push_back(zero ? Piece::Zero : Piece::Copied);
    if (!zero) copyBytes_ += bytes;
  });
  // The first pass sized the buffer, so the second can pack copied pieces back to back; copyBytes_
  // may be 0.
  copy_.reset(new unsigned char[copyBytes_]);
  unsigned char* destination = copy_.get();
  std::size_t k = 0;
  forEachPiece([&](const unsigned char* piece, std::size_t bytes) {
    if (pieceKinds_[k++] == Piece::Zero) return;
    std::memcpy(destination, piece, bytes);
    destination += bytes;
  });
}

void AllocationRecord::restore() {
  const unsigned char* source = copy_.get();
  std::size_t k = 0;
  // Zero pages that follow one another are given back together.
  unsigned char* zeroRun = nullptr;
  std::size_t zeroPagesInRun = 0;
  const auto giveBackRun = [&] {
    if (zeroPagesInRun > 0) zeroPages(zeroRun, zeroPagesInRun);
    zeroPagesInRun = 0;
  };
  forEachPiece([&](unsigned char* piece, std::size_t bytes) {
    if (pieceKinds_[k++] == Piece::Copied) {
      std::memcpy(piece, source, bytes);
      source += bytes;
    } else if (bytes == kMemoryPageBytes) {
      // A page extends the run only if it starts where the run ends; otherwise the earlier run is
      // given back first.
      if (zeroPagesInRun == 0 || piece != zeroRun + zeroPagesInRun * kMemoryPageBytes) {
        giveBackRun();
        zeroRun = piece;
      }
      zeroPagesInRun += 1;
    } else if (!allZero(piece, bytes)) {
      std::memset(piece, 0, bytes);
    }
  });
  // The last run is never followed by a breaking page, so it is given back here.
  giveBackRun();
}

}  // namespace nightjar

// Every allocation of the program goes through here, so that a recording
// sees the blocks an object takes however it takes them.
namespace {

void* allocate(std::size_t bytes) {
  // Asking for 1 byte keeps a zero-byte request from returning null and being taken as failure;
  // noteAllocated ignores the zero size.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  nightjar::AllocationRecord::noteAllocated(block, bytes);
  return block;
}

// The start that malloc gave is kept just before the aligned block.
void* allocateAligned(std::size_t bytes, std::align_val_t alignment) {
  const auto align = static_cast<std::uintptr_t>(alignment);
  auto* start = static_cast<unsigned char*>(std::malloc(bytes + sizeof(void*) + align));
  if (start == nullptr) throw std::bad_alloc();
  // Example with 8-byte pointers and alignment 16: a start of 0x1008 gives 0x1020, 24 bytes in,
  // leaving room for the stored pointer; the extra pointer plus alignment bytes cover the largest
  // offset. The mask needs a power-of-two alignment.
  const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(start) + sizeof(void*) + align - 1) & ~(align - 1);
  void* block = start + (aligned - reinterpret_cast<std::uintptr_t>(start));
  static_cast<void**>(block)[-1] = start;
  nightjar::AllocationRecord::noteAllocated(block, bytes);
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  // Noting the release before free drops the entry before malloc can hand the address out again.
  nightjar::AllocationRecord::noteReleased(block);
  std::free(block);
}

void releaseAligned(void* block) {
  if (block == nullptr) return;
  nightjar::AllocationRecord::noteReleased(block);
  // Frees the start malloc gave, kept in the word before the aligned block.
  std::free(static_cast<void**>(block)[-1]);
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) { return allocateAligned(bytes, alignment); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return allocateAligned(bytes, alignment); }
// The nothrow forms turn the bad_alloc from allocate into a null result.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
// These read the word before the block, so they must only get blocks from the aligned new.
void operator delete(void* block, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { releaseAligned(block); }
