// How the browsing pieces read a file: a positioned read, so a pass can be
// split over threads and a range read can start anywhere. The program
// passes platform::ReadOnlyFile::ReadAt; tests pass fakes that fail or
// change the file under the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace marvetta {

// Reads up to `size` bytes at `offset` into `buffer` and returns how many
// it read; 0 means the end of the file. Throws when the read fails. The
// line counting pass calls it from several threads at once.
using ReadAtFunction =
    std::function<std::size_t(std::uint64_t offset, void* buffer, std::size_t size)>;

}  // namespace marvetta
