// make_log SIZE FILE: writes a deterministic, realistic log of about SIZE
// bytes (a number with an optional K, M or G suffix, powers of 1024) to
// FILE, for the benchmarks (loggen.h). The same SIZE always gives the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loggen.h"

namespace {

std::uint64_t ParseSize(const char* text) {
  char* end = nullptr;
  std::uint64_t size = std::strtoull(text, &end, 10);
  switch (*end) {
    case 'G':
    case 'g':
      return size << 30;
    case 'M':
    case 'm':
      return size << 20;
    case 'K':
    case 'k':
      return size << 10;
    default:
      return size;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_log SIZE FILE\n");
    return 2;
  }
  const std::uint64_t size = ParseSize(argv[1]);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  loggen::LogGenerator generator;
  std::uint64_t written = 0;
  std::string block;
  while (written < size) {
    const std::string entry = generator.NextEntry();
    block += entry;
    written += entry.size();
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), out);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), out);
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
