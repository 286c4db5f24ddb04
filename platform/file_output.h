// Writing a whole file so that it is either complete or not there at all.
#pragma once

#include <cstddef>
#include <string>

namespace nightjar {

// Writes the bytes to a temporary file beside `path`, flushes it, and renames
// it over `path`. On failure the temporary file is removed, an existing file
// at `path` is left untouched, and the system's reason is returned; an empty
// string means success.
std::string writeFileAtomically(const std::string& path, const void* data, std::size_t bytes);

}  // namespace nightjar
