// The line count of a log file and its sparse line index, made in one pass
// over the file's bytes.
//
// Lines: a non-empty file has (number of LF bytes + 1) lines; line i starts
// right after the i-th LF, so a file that ends with an LF ends with an empty
// line, and an empty file has no lines. CR bytes never split lines. A file
// read as UTF-16 (lineencoding.h) follows the same rules in 16-bit units
// from the first line's start, after its byte-order mark: it has no lines
// when it holds no whole unit there.
//
// The index keeps checkpoints, (line number, byte offset of that line's
// start), so that rows anywhere are read from a nearby checkpoint instead of
// from the file's start (see rangereader.h). A checkpoint is taken at every
// `lines_per_checkpoint`-th line and also at the first line start after
// `bytes_per_checkpoint` bytes without one, so that neither many lines nor
// one giant line lie between two checkpoints. With the defaults the index
// takes 16 bytes per 2048 lines (under 1 byte per 100 lines) on ordinary
// logs, and 16 bytes per 4 MiB on files of very long lines.
//
// The pass reads the file in large positioned reads into buffers it reuses,
// so memory stays flat whatever the file's size. The file is cut into
// chunks that the processor's cores take in turn, so a core that is busy
// elsewhere holds up no more than its current chunk. Each chunk's
// checkpoints join the index as soon as the chunks before it are done, and
// the index grows in small blocks, never by copying itself: counting needs
// little more memory than the finished index. A read that fails or returns
// nothing ends the pass like the end of the file: the count covers the
// bytes read until then, and later chunks are not counted.
//
// A file that grows is followed by extending its index from where the pass
// stopped (ExtendLineIndex): the bytes already counted are not read again.
// To tell such growth from a rewrite, the index keeps which file it counted,
// that file's modification time, and a fingerprint of the bytes counted
// (fingerprint.h). A whole pass (BuildLineIndex) takes the fingerprint; an
// extension does not, since it would read counted bytes again: its caller
// takes it (TakeFingerprint) once the extension is over. An index whose
// fingerprint is not of its bytes is taken for rewritten at the next look,
// which is the safe side.
//
// A compressed file (source/compression.h, told by its first bytes) is
// indexed as the text decompressed from it: lines, checkpoints, offsets
// and byte_count() are the text's, and the index also holds the archive's
// checkpoints (source/archiveindex.h), made by the same pass, which runs
// the decompression on a thread of its own beside the count. The two stay
// in step: an extension goes on from the archive's last checkpoint at or
// before the text counted, decompressing again only what lies after it.
// Everything that reads rows with the index is handed the file's own
// reads and reads the text through TextReads. file_bytes() and the
// fingerprint are of the compressed file's bytes, which is what its
// growth and rewrites are seen in.
//
// A log kept in several files (source/logfiles.h) is indexed as one: its
// text is each file's text after the one before, counted file by file, the
// compressed ones through their own archive's checkpoints (IndexedFile),
// and its growth is the last file's. A file whose text ends on damage, or
// short of its bytes, ends the log's text there, as damage ends one
// compressed file's.
//
// A LineIndex is a plain value: copyable (the archive's checkpoints are
// shared, immutable), and safe to read from several threads once built.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/browse/fingerprint.h"
#include "core/browse/lineencoding.h"
#include "core/source/archiveindex.h"
#include "core/source/logfiles.h"
#include "core/source/readat.h"
#include "platform/platform.h"

namespace marvetta {

struct Checkpoint {
  std::int64_t line;     // a line number, from 0
  std::uint64_t offset;  // the byte offset where that line starts

  bool operator==(const Checkpoint&) const = default;
};

// Work that rides a counting pass: it is handed every byte the pass
// reads, so that another look at each line costs no second read of the
// log (levelmap.h has the level pass ride the count so). For each chunk
// of the pass, Begin is called on the thread that counts it, then the
// part's Read with each of the chunk's reads in order (whole units, each
// right after the one before), and Join on the thread that joins the
// chunk, in the chunks' order and under the pass's lock, with the number
// of line feeds counted before the chunk. A chunk the pass does not join
// (one after a failed read) is dropped unjoined.
class PassRider {
 public:
  class Part {
   public:
    virtual ~Part() = default;
    virtual void Read(std::string_view units) = 0;
  };

  virtual ~PassRider() = default;
  virtual std::unique_ptr<Part> Begin(LineEncoding encoding) = 0;
  virtual void Join(Part& part, std::uint64_t line_feeds_before) = 0;
};

struct IndexOptions {
  std::int64_t lines_per_checkpoint = 2048;
  std::uint64_t bytes_per_checkpoint = 4u << 20;  // checked once per read
  std::size_t read_size = 1u << 20;
  // Threads counting at once; 0 chooses: one per core (at most 4) for files
  // of 64 MiB or more, else one.
  unsigned threads = 0;
  // The last chunk runs on to the end of the file, however long.
  std::uint64_t chunk_size = 32u << 20;
  // A compressed file's text between two of its checkpoints, at least
  // (source/archiveindex.h).
  std::uint64_t archive_spacing = ArchiveScanOptions{}.spacing;
  // False: a compressed file is decompressed by the fastest decoder, which
  // keeps no checkpoints inside its members (ArchiveIndex::resumable), for
  // a count that reads no rows after it.
  bool archive_checkpoints = true;
  // How lines end; none: as the file's first bytes say (EncodingOfMark).
  std::optional<LineEncoding> encoding = std::nullopt;
  // Handed the bytes as the pass reads them; none when null. Not owned: it
  // must outlive the pass.
  PassRider* rider = nullptr;
};

// One file of a set as counted: where its text begins in the log's text,
// and a compressed file's checkpoints (null for a plain file).
struct IndexedFile {
  std::uint64_t text_start = 0;
  std::shared_ptr<const ArchiveIndex> archive;
};

class LineIndex;
// Told of an index that a pass is growing (ExtendLineIndex).
using IndexGrown = std::function<void(const LineIndex& so_far)>;

class LineIndex {
 public:
  // The index of an empty file: no lines, one checkpoint at line 0.
  LineIndex() = default;

  // The index of none of the bytes yet of the file that `status` describes,
  // to be extended (ExtendLineIndex) as a pass over it goes on.
  explicit LineIndex(const platform::FileStatus& status, std::vector<SetFile> set = {})
      : file_id_(status.id), modified_(status.modified), set_(std::move(set)) {}
  // The same for the files of one log, as they are now.
  explicit LineIndex(const LogFiles& files) : LineIndex(files.Status(), files.Layout()) {}

  std::int64_t line_count() const { return line_count_; }
  // Bytes counted, the mark and an odd last byte included.
  std::uint64_t byte_count() const { return byte_count_; }
  LineEncoding encoding() const { return encoding_; }

  // The compressed file's checkpoints; null for a plain file.
  const std::shared_ptr<const ArchiveIndex>& archive() const { return archive_; }
  Compression compression() const {
    return archive_ ? archive_->compression() : Compression::kNone;
  }
  // Bytes of the file itself counted: byte_count() for a plain file, the
  // compressed bytes read for a compressed one; for a set, the bytes of its
  // files (LogFiles) up to there.
  std::uint64_t file_bytes() const;

  // The files of a set as opened (LogFiles::Layout), and those of them
  // begun by the count, each as counted; both empty for a log of one file.
  const std::vector<SetFile>& set() const { return set_; }
  const std::vector<IndexedFile>& indexed_files() const { return indexed_; }

  // The last checkpoint at or before `line`; line 0 for a line at or
  // before 0.
  Checkpoint CheckpointBefore(std::int64_t line) const;

  // In increasing order of line and offset, the first always line 0 at
  // the first line's start: 0, or after the mark of a UTF-16 file.
  const std::deque<Checkpoint>& checkpoints() const { return checkpoints_; }

  // The file the index was made from, when it was made from an open file.
  const std::optional<platform::FileId>& file_id() const { return file_id_; }

  // The file's modification time when its bytes were last seen to be the
  // ones counted (at the pass's start, or by RefreshLineIndex); 0 when the
  // index was not made from an open file.
  std::int64_t modified() const { return modified_; }
  void set_modified(std::int64_t modified) { modified_ = modified; }

  // FingerprintOf the file's bytes counted, [0, file_bytes()), when it was taken
  // after they last grew; that of no bytes until then.
  std::uint64_t fingerprint() const { return fingerprint_; }
  // Takes it from the file behind `read` (two reads of a few KiB).
  void TakeFingerprint(const ReadAtFunction& read) {
    fingerprint_ = FingerprintOf(read, file_bytes());
  }

 private:
  friend std::uint64_t ExtendLineIndex(const ReadAtFunction&, LineIndex&, const IndexOptions&,
                                       std::uint64_t, const IndexGrown&);
  // ExtendLineIndex over the text behind `read`, however it is had.
  static std::uint64_t ExtendText(const ReadAtFunction& read, LineIndex& index,
                                  const IndexOptions& options, std::uint64_t until,
                                  const IndexGrown& grown);
  // ExtendLineIndex over a compressed file whose text begins at
  // `text_start`, its checkpoints so far in `archive`.
  static void ExtendArchive(const ReadAtFunction& read, LineIndex& index,
                            std::shared_ptr<const ArchiveIndex>& archive,
                            std::uint64_t text_start, const IndexOptions& options,
                            std::uint64_t until, const IndexGrown& grown);
  // ExtendLineIndex over the files of a set, from the one the count is in.
  static void ExtendSet(const ReadAtFunction& read, LineIndex& index,
                        const IndexOptions& options, std::uint64_t until,
                        const IndexGrown& grown);

  std::int64_t line_count_ = 0;
  std::uint64_t byte_count_ = 0;
  LineEncoding encoding_ = LineEncoding::kBytes;
  std::deque<Checkpoint> checkpoints_{{0, 0}};
  std::optional<platform::FileId> file_id_;
  std::int64_t modified_ = 0;
  std::uint64_t fingerprint_ = FingerprintOf({}, 0);
  std::shared_ptr<const ArchiveIndex> archive_;
  std::vector<SetFile> set_;
  std::vector<IndexedFile> indexed_;
};

// The reads of the text `index` counts, given the reads of its file's own
// bytes: those themselves for a plain file, the decompressed text for a
// compressed one (source/archivereads.h). The result reads through
// `file_reads`, which must stay valid as long as it is used.
ReadAtFunction TextReads(const ReadAtFunction& file_reads, const LineIndex& index);

// "The compressed file is damaged after line N; the lines before it are
// shown.", N the number of lines counted, when the index is of a
// compressed file whose text ended on damage, or was cut short although
// its whole `file_size` bytes were read (for a set: the compressed file
// the count ended in, `file_size` then all the set's bytes); nothing
// otherwise.
std::optional<std::string> DamageText(const LineIndex& index, std::uint64_t file_size);

// Counts and indexes the file behind `read`, whose size when the pass
// starts is `size`; bytes appended during the pass are counted too; and
// takes the fingerprint of the bytes counted. Errors other than failed
// reads (no memory, no thread) are thrown.
LineIndex BuildLineIndex(const ReadAtFunction& read, std::uint64_t size,
                         const IndexOptions& options = {});

// The same over an open file, or the files of a log (LogFiles); the index remembers
// which file (or set) it was, and its modification time when the pass
// began.
LineIndex BuildLineIndex(const LogFiles& files, const IndexOptions& options = {});

// Counts and indexes the bytes of the file behind `read` from
// index.byte_count() to the end, going on as the pass that made `index`
// would have: a pass of one chunk over the longer file makes the same
// index. The bytes already counted are taken to be unchanged (see
// CheckpointHolds). Returns the number of bytes added. A failed read ends
// the extension like the end of the file. The index's fingerprint is left
// as it was (see above). While the index counts no line
// yet, how lines end is decided again as BuildLineIndex decides it (from
// options.encoding, or the file's mark); after that the index's own.
// With `until` (the file's size, or the bound of a step), the bytes up to
// there are counted in chunks on several threads, as options.threads (or
// the bytes' number) says; the checkpoints then fall as a pass in chunks
// places them. BuildLineIndex is such an extension of an empty index.
// The chunks join the index in order as they finish, and `grown`, when
// given, is called with the index each time it has grown: on the thread
// that joined the chunks, while the others wait to join theirs.
std::uint64_t ExtendLineIndex(const ReadAtFunction& read, LineIndex& index,
                              const IndexOptions& options = {}, std::uint64_t until = UINT64_MAX,
                              const IndexGrown& grown = {});

// How the file behind `read` asks to be read: as its first bytes say
// (EncodingOfMark), the first bytes of its text for a compressed file;
// bytes when they cannot be read.
LineEncoding EncodingOfFile(const ReadAtFunction& read);

// True when the unit before `checkpoint`, a checkpoint of `index`, is still
// a line feed, as it was when the checkpoint was taken (one unit read;
// always true at line 0). `read` reads the text (TextReads). False means the file was rewritten there: its
// index no longer holds. A failed read throws.
bool CheckpointHolds(const ReadAtFunction& read, const LineIndex& index,
                     const Checkpoint& checkpoint);

}  // namespace marvetta
