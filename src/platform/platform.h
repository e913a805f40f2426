// The operating system, behind a few small functions. Everything that asks
// the OS for something (files, error texts, names of the machine and user,
// the marker of a running instance) goes through here; one source file per
// platform implements it. No Qt.
//
// Paths are UTF-8. All functions may be called from any thread unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvetta::platform {

// An OS error: its numeric code and the system's description of it as the
// message (what()).
class SystemError : public std::runtime_error {
 public:
  explicit SystemError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// The system's description of an error code, without a final period.
std::string ErrorDescription(int code);

// The code of the last failed OS call on this thread.
int LastErrorCode();

// Codes the program raises itself for failures the OS has no call for.
int NoDataErrorCode();       // "no data available": a missing version block
int IsDirectoryErrorCode();  // a directory opened as a file

// Which file a path or an open file is, whatever it is named now: two
// equal ids are one file while it exists.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;

  bool operator==(const FileId&) const = default;
};

// What the system says of a file at one moment.
struct FileStatus {
  FileId id;
  std::uint64_t size = 0;
  // When it was last written, in nanoseconds since 1970, as finely as the
  // file system keeps it (a tick of the kernel's clock, or 2 seconds on
  // FAT): two writes may give the same time.
  std::int64_t modified = 0;
};

// The status of the file at `path` now (links followed); nothing when there
// is none or it cannot be looked at. One system call, no open.
std::optional<FileStatus> StatusOf(const std::string& path);

// A test seam: a function run at the start of every ReadOnlyFile read, on
// the reading thread, so that a test can hold reads back as a slow disk
// would, without sleeping. The program never sets one; unset, it costs one
// atomic load per read. RunReadHook is what the readers call.
using ReadHook = void (*)();
void SetReadHook(ReadHook hook);
void RunReadHook();

// A file opened read-only; the program never writes the files it reads.
// Move-only; closes on destruction. Not for concurrent use of one object.
class ReadOnlyFile {
 public:
  // Throws SystemError when the file cannot be opened, or names a directory.
  static ReadOnlyFile Open(const std::string& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Reads up to `size` bytes at the current position and advances it.
  // Returns the number read, 0 at the end. Throws SystemError on failure.
  std::size_t Read(void* buffer, std::size_t size);

  // Reads up to `size` bytes at `offset` without moving the position.
  // Returns the number read, 0 at or past the end. Throws SystemError.
  // Several threads may call it on one object at once.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

  // True for a plain file; false for a FIFO, socket or device (which Open
  // opens without waiting for a writer).
  bool IsRegularFile() const;

  // The file's size now (it may change while the file is open).
  std::uint64_t Size() const;

  // Which file this is and its size now. Throws SystemError.
  FileStatus Status() const;

  // Hints that the file will be read from start to end.
  void AdviseSequential();

  // Copies standard input, to its end, into a file that has no name and
  // that no other process can open (on Linux O_TMPFILE in the temporary
  // folder, or a made name removed at once; on Windows a temporary file
  // deleted when closed), and returns that file to be read from its start:
  // input that can be read only once, such as a pipe, can then be read
  // again. It is gone once closed. Throws SystemError when it cannot be
  // made or written, or standard input cannot be read.
  static ReadOnlyFile OfStandardInput();

 private:
  explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
  void Close() noexcept;
  std::intptr_t handle_ = -1;
};

// A file created anew for writing: an existing file of that name is
// truncated. Move-only; closes on destruction (errors then go unreported).
class NewFile {
 public:
  // Throws SystemError when the file cannot be created.
  static NewFile Create(const std::string& path);
  // As Create, but fails when a file of that name exists already. The
  // file is made with the permissions of the file at `like` when there is
  // one (on Windows they come with ReplaceFile instead).
  static NewFile CreateNew(const std::string& path, const std::string& like);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Writes all `size` bytes. Throws SystemError on failure (disk full).
  void Write(const void* data, std::size_t size);

  // Closes the file. Throws SystemError when the close reports a failed write.
  void Close();

 private:
  explicit NewFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// Standard input, read so that another thread can stop a read that waits
// for bytes (a `journalctl -f` that writes nothing for hours). One thread
// reads; any thread may call Stop. On POSIX systems a poll of the input
// and of a pipe that Stop writes to; on Windows a pipe is looked at every
// few milliseconds and a console waited on with Stop's event. Not movable.
class InputReader {
 public:
  // Throws SystemError when the means of stopping cannot be made.
  InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader();

  // Reads up to `size` bytes of standard input as they come, waiting for
  // at least one: returns how many, 0 at the input's end and once Stop was
  // called. Throws SystemError when reading fails.
  std::size_t Read(void* buffer, std::size_t size);

  // Makes a waiting Read, and every later one, return 0 soon.
  void Stop() noexcept;

 private:
  std::intptr_t wake_read_ = -1;  // POSIX: the pipe's ends; Windows: the event
  std::intptr_t wake_write_ = -1;
};

// Wakes a waiting thread when the file at a path changes: written,
// created, removed or renamed (on Linux inotify on the file, and on its
// folder for names coming and going, so that writes to the folder's other
// files cost nothing; on Windows a change notification of the folder). Where the system offers
// neither, Wait only waits out its time, and callers look at the file anyway. Move-only; not for
// concurrent use of one object.
class ChangeWaiter {
 public:
  explicit ChangeWaiter(const std::string& path);
  ChangeWaiter(const ChangeWaiter&) = delete;
  ChangeWaiter& operator=(const ChangeWaiter&) = delete;
  ~ChangeWaiter();

  // Waits up to `milliseconds` for a change; true when one came.
  bool Wait(int milliseconds);

 private:
  void WatchFile();

  std::intptr_t handle_ = -1;
  std::string path_;
  std::string name_;  // the file's name in its folder
  int file_watch_ = -1;
};

// Hints that [address, address + size), a large buffer filled once, should
// be backed by large pages where the system has them: most page faults of
// filling it go. It may do nothing.
void AdviseLargePages(void* address, std::size_t size);

// Asks for a larger buffer (about 1 MiB) behind standard output when it is
// a pipe, so that a reader taking much output is woken less often. It may
// do nothing.
void WidenOutputPipe();

// True when the path names an existing directory (links followed).
bool IsDirectory(const std::string& path);

// True when the path names an existing regular file itself, not a link to
// one.
bool IsRegularFile(const std::string& path);

// The names of the entries of the folder at `path` (files and folders,
// without "." and ".."), in no order; none when it cannot be read.
std::vector<std::string> NamesInFolder(const std::string& path);

// Throws SystemError when the existing file at `path` cannot be opened for
// writing (read-only, access denied, in use); changes nothing.
void CheckWritable(const std::string& path);

// The path of the file that `path` names, every link followed; for a link
// to a name where there is no file yet, that name (a file written there
// through the link is made there, as a shell's ">" makes it); `path`
// itself when it names nothing or its links go round in a loop.
std::string FinalPath(const std::string& path);

// Gives the file at `from` the name `to`, replacing a file of that name in
// one step (on Windows the replaced file's attributes and access rights
// carry over). Throws SystemError when it cannot.
void ReplaceFile(const std::string& from, const std::string& to);

// Removes the file at `path` if it can; errors go unreported.
void RemoveFile(const std::string& path) noexcept;

// The full path of the running executable.
std::string ExecutablePath();

// This process's id.
std::int64_t ProcessId();

// True when a process with the id `pid` runs (or may: one that cannot be
// looked at is taken to run).
bool ProcessRuns(std::int64_t pid);

// The version block compiled into the executable file at `path`: the bytes
// of a VS_VERSIONINFO structure. Throws SystemError when the file cannot be
// read or carries no block.
std::vector<std::uint8_t> ReadVersionBlock(const std::string& path);

// Takes the system-wide marker of a running instance, held until the
// process ends. Nothing reads it; a second instance runs like the first.
void HoldInstanceMarker(const std::string& name);

// Facts about the machine, sent with the update check. None throws.
std::string ComputerName();  // the host name, at most its first 15 characters
std::string UserName();      // the login name, "Unknown" when it cannot be had
// The machine's identifier (/etc/machine-id), "" when it has none. It is
// confidential: never send it as it is (the update check sends a keyed hash).
std::string MachineId();

// The facts the operating-system description is built from. On POSIX
// systems: the text of the os-release file ("" when missing) and uname's
// name, release and machine. On Windows: the version numbers and the flags
// its naming table needs.
struct SystemFacts {
  std::string osRelease;
  std::string sysname;
  std::string release;
  std::string machine;

  bool windows = false;
  int major = 0;
  int minor = 0;
  int build = 0;
  int servicePack = 0;
  bool server = false;  // the system reports itself as a server
  bool x64 = false;     // the native processor is x64
  bool r2 = false;      // the Server 2003 R2 marker
};
SystemFacts ReadSystemFacts();

}  // namespace marvetta::platform
