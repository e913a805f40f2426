// One streaming decoder per compressed format, behind one small interface,
// so that the counting pass and the readers that come back later decode
// alike: the same bytes in give the same text out, up to the same damage.
//
// A compressed file is a run of members (gzip members, zstd frames, xz
// streams, bzip2 streams), as `cat a.gz b.gz` makes one; each decoder reads
// them all, one after the other, and says where each ends, so that a later
// reader can start a fresh decoder there. The gzip decoder can also stop
// between two deflate blocks inside a member and say how to take up again
// from there (ResumeBits), which is what zlib's inflatePrime and
// inflateSetDictionary allow; a decoder whose members are made of parts
// that refer to nothing before them can name the parts' starts the same
// way. zstd cannot be taken up inside a frame.
//
// Not thread-safe; one decoder per pass or reader. Move-only through its
// owner (std::unique_ptr).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/source/compression.h"

namespace marvetta {

// The window a gzip decoder needs to take up inside a member: the text
// decoded before the place, as far back as deflate refers (32 KiB).
inline constexpr std::size_t kDeflateWindow = std::size_t{32} << 10;

class ArchiveDecoder {
 public:
  enum class Status {
    kGoing,      // more input, or more room for output, is wanted
    kMemberEnd,  // a member ended, checked whole; the next input starts another
    kDamaged,    // the input is not a valid archive here (bad data, a wrong check)
  };
  struct Step {
    std::size_t used = 0;  // input bytes consumed
    std::size_t made = 0;  // output bytes written
    Status status = Status::kGoing;
  };

  virtual ~ArchiveDecoder() = default;

  // Decodes from `in` into `out`. `input_ended` says that no input follows
  // `in`, so that a decoder that must be told the end can finish (xz: the
  // zero bytes of padding after its last stream end there). A
  // step that neither uses nor makes anything, with the input ended and no
  // member just ended, means the archive was cut short. After kDamaged the
  // decoder must not be called again; what it made before is good text.
  virtual Step Decode(std::string_view in, char* out, std::size_t out_size, bool input_ended) = 0;

  // True when the input so far ends whole: every member begun has ended
  // (and at the very start, before any byte).
  virtual bool BetweenMembers() const = 0;

  // Where a reader could take up right after the input used so far,
  // inside a member: the bits of the last byte used that are still to be
  // decoded (0 to 7); nothing where it cannot (the default).
  virtual std::optional<int> ResumeBits() const { return std::nullopt; }

  // What a checkpoint at the place ResumeBits names keeps for Resume.
  // `text_before` is the text decoded before the place, up to
  // kDeflateWindow: kept whole by a decoder whose next part may refer back
  // into it (gzip, the default); one whose parts refer to nothing before
  // them keeps what it needs of its member's header (and, for bzip2, the
  // combined CRC of the blocks before) instead, and says so
  // with ResumeKeepsText, since such a checkpoint costs a few bytes only.
  virtual std::string ResumeState(std::string_view text_before) const {
    return std::string(text_before);
  }
  virtual bool ResumeKeepsText() const { return true; }

  // Takes up inside a member at a place ResumeBits named: `last_byte` is
  // the byte before the next input (used when bits > 0), `state` what
  // ResumeState kept there. Only for decoders that name such places;
  // after it, the member is decoded without its whole member's check (its
  // trailer is skipped or not compared), which the pass made.
  virtual void Resume(int bits, std::uint8_t last_byte, std::string_view state);

  // False for a decoder whose text is right only where its member goes on
  // from it (ISA-L's): at damage, in the step that finds it, it may have
  // written text the format's library does not make, and where the input
  // ends inside a member it may keep back the last symbols it could
  // decode, both as the input happens to have been cut into steps. Such a
  // member's end is taken from the exact decoder instead (archivecursor.h).
  virtual bool ExactAtMemberEnd() const { return true; }
};

// A fresh decoder for `compression` (not kNone), at the start of a member.
// With `resumable` false, the fastest this build has for reading members
// from their starts, which may name no place inside one (gzip: ISA-L's
// where built with it); driven by an ArchiveCursor, it makes the same text
// as the exact one, so a pass and the readers after it agree.
// Throws std::runtime_error when this build has no decoder for it.
std::unique_ptr<ArchiveDecoder> MakeArchiveDecoder(Compression compression,
                                                   bool resumable = true);

// Decoders of each format, for MakeArchiveDecoder.
std::unique_ptr<ArchiveDecoder> MakeGzipDecoder();
std::unique_ptr<ArchiveDecoder> MakeFastGzipDecoder();
std::unique_ptr<ArchiveDecoder> MakeZstdDecoder();
std::unique_ptr<ArchiveDecoder> MakeXzDecoder();
std::unique_ptr<ArchiveDecoder> MakeBzip2Decoder();

}  // namespace marvetta
