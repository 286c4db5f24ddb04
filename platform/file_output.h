// Writing a file so that it is either complete or not there at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nightjar {

// Streams bytes into a temporary file beside `path` and, on commit, flushes
// it and renames it over `path`. A writer destroyed without a successful
// commit removes its temporary file; an existing file at `path` is then left
// untouched. Where the system offers it, the temporary file has no name until
// the commit, so that not even a killed process leaves it behind.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The system's reason for the first failure so far, empty while there is
  // none: a file that cannot be made is known before anything is written.
  const std::string& failure() const { return failure_; }
  // Appends the bytes; does nothing once something has failed.
  void write(const void* data, std::size_t bytes);
  // Makes the file appear at `path`. Returns the system's reason for the
  // first failure since construction, or an empty string on success.
  std::string commit();

 private:
  std::string path_;
  std::string temporaryPath_;
  std::string failure_;
  std::intptr_t handle_ = -1;  // the system's handle of the open temporary file, -1 when none
};

// The whole file in one go: the same guarantees and result as commit.
inline std::string writeFileAtomically(const std::string& path, const void* data, std::size_t bytes) {
  AtomicFileWriter writer(path);
  writer.write(data, bytes);
  return writer.commit();
}

}  // namespace nightjar
