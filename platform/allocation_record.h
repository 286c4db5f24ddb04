// What an object graph holds in memory, saved and later written back in
// place. Every block that a thread allocates while a recording is open is
// noted; an instrument built in that time (its voices, modules, buffers and
// the pointers between them) can then be returned to an earlier state
// without any of its types knowing how to copy themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nightjar {

class AllocationRecord {
 public:
  AllocationRecord() = default;
  AllocationRecord(const AllocationRecord&) = delete;
  AllocationRecord& operator=(const AllocationRecord&) = delete;

  // Notes the blocks that this thread allocates while it lives, and forgets
  // those it gives back. The blocks must outlive the record, or be given
  // back while it records.
  class Recording {
   public:
    explicit Recording(AllocationRecord& record);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

   private:
    AllocationRecord* outer_;
  };

  // Allocations that belong to whoever allocates, not to the object being
  // recorded (an allocator's own bookkeeping), are made in one of these.
  class Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    AllocationRecord* paused_;
  };

  // Copies every noted block, replacing an earlier copy. Nothing may write
  // to the blocks meanwhile.
  void save();
  // Writes the copy back over the blocks; nothing may use them meanwhile.
  void restore();
  // The bytes the copy holds: pieces that were all zero take none.
  std::size_t savedBytes() const { return copyBytes_; }
  std::size_t recordedBytes() const;

  // Called by every allocator.
  static void noteAllocated(void* block, std::size_t bytes);
  static void noteReleased(void* block);

 private:
  struct Block {
    unsigned char* start;
    std::size_t bytes;
  };
  enum class Piece : std::uint8_t { Zero, Copied };

  // Visits each block in pieces that end where a memory page ends, in the
  // order the copy keeps them.
  template <typename Visit>
  void forEachPiece(Visit visit) const;

  std::vector<Block> blocks_;
  // What each piece held when saved: zero, or the next bytes of the copy.
  // Zero pages are not read where they were never written, and are given
  // back to the system instead of written with zeros, so that the pages of
  // voices that never play cost no memory.
  std::vector<Piece> pieceKinds_;
  std::unique_ptr<unsigned char[]> copy_;
  std::size_t copyBytes_ = 0;
};

}  // namespace nightjar
