// The gzip decoders Debian packages, side by side on one file: zlib's
// inflate (with the stops at block ends the checkpoints need, and
// without), ISA-L's isal_inflate, and libdeflate's whole-buffer
// decompression. Each decompresses every member of FILE into a buffer it
// reuses (libdeflate: the whole member at once) and counts its line feeds,
// as the counting pass does; the best of --runs, in MB of text a second.
//
// usage: inflate_bench FILE.gz [RUNS]
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kOut = std::size_t{1} << 20;

std::size_t LineFeeds(const unsigned char* text, std::size_t size) {
  return static_cast<std::size_t>(std::count(text, text + size, '\n'));
}

// zlib over all members; `mode` Z_BLOCK stops at every block's end.
std::size_t Zlib(const std::string& in, int mode) {
  std::vector<unsigned char> out(kOut);
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::size_t lines = 0;
  for (;;) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, mode);
    lines += LineFeeds(out.data(), out.size() - z.avail_out);
    if (result == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      inflateReset(&z);
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      break;
    }
  }
  inflateEnd(&z);
  return lines;
}

std::size_t Isal(const std::string& in) {
  std::vector<unsigned char> out(kOut);
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP;
  state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data()));
  state.avail_in = static_cast<uint32_t>(in.size());
  std::size_t lines = 0;
  for (;;) {
    state.next_out = out.data();
    state.avail_out = static_cast<uint32_t>(out.size());
    const int result = isal_inflate(&state);
    lines += LineFeeds(out.data(), out.size() - state.avail_out);
    if (result != ISAL_DECOMP_OK) break;
    if (state.block_state == ISAL_BLOCK_FINISH) {
      if (state.avail_in == 0) break;
      const uint8_t* next = state.next_in;
      const uint32_t left = state.avail_in;
      isal_inflate_reset(&state);
      state.crc_flag = ISAL_GZIP;
      state.next_in = const_cast<uint8_t*>(next);
      state.avail_in = left;
    }
  }
  return lines;
}

std::size_t Libdeflate(const std::string& in) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Room for the last member's text, as its trailer gives its size (mod 4 GiB).
  std::uint32_t last_size = 0;
  std::memcpy(&last_size, in.data() + in.size() - 4, 4);
  std::vector<unsigned char> out(std::max<std::size_t>(kOut, last_size));
  std::size_t lines = 0, at = 0;
  while (at < in.size()) {
    std::size_t used = 0, made = 0;
    for (;;) {
      const libdeflate_result r = libdeflate_gzip_decompress_ex(
          d, in.data() + at, in.size() - at, out.data(), out.size(), &used, &made);
      if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
        out.resize(out.size() * 2);
        continue;
      }
      if (r != LIBDEFLATE_SUCCESS) return lines;
      break;
    }
    lines += LineFeeds(out.data(), made);
    at += used;
  }
  libdeflate_free_decompressor(d);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_bench FILE.gz [RUNS]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::pair<const char*, std::function<std::size_t()>> decoders[] = {
      {"zlib, stopping at block ends", [&] { return Zlib(in, Z_BLOCK); }},
      {"zlib", [&] { return Zlib(in, Z_NO_FLUSH); }},
      {"ISA-L", [&] { return Isal(in); }},
      {"libdeflate (whole members)", [&] { return Libdeflate(in); }},
  };
  double zlib_seconds = 0;
  for (const auto& [name, decode] : decoders) {
    double best = 1e30;
    std::size_t lines = 0;
    for (int i = 0; i < runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      lines = decode();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (zlib_seconds == 0) zlib_seconds = best;
    std::printf("%-32s %8.3f s  %zu line feeds  ratio to zlib with stops %.2f\n", name, best, lines,
                best / zlib_seconds);
  }
}
