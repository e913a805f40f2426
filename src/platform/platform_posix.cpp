// The platform seam on Linux and other POSIX systems.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/platform.h"

namespace marvetta::platform {

// The ELF section the build puts the version block into.
constexpr std::string_view kVersionSection = ".marvetta.version";

SystemError::SystemError(int code) : std::runtime_error(ErrorDescription(code)), code_(code) {}

std::string ErrorDescription(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  return ::strerror_r(code, buffer, sizeof buffer);
}

int LastErrorCode() { return errno; }
int NoDataErrorCode() { return ENODATA; }
int IsDirectoryErrorCode() { return EISDIR; }

ReadOnlyFile ReadOnlyFile::Open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; it
  // changes nothing for plain files.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw SystemError(errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw SystemError(EISDIR);
  }
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

void ReadOnlyFile::Close() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::size_t ReadOnlyFile::Read(void* buffer, std::size_t size) {
  RunReadHook();
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw SystemError(errno);
  }
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  RunReadHook();
  for (;;) {
    ssize_t n = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw SystemError(errno);
  }
}

std::uint64_t ReadOnlyFile::Size() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) throw SystemError(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

FileStatus StatusFrom(const struct stat& st) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  return {
      {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
      static_cast<std::uint64_t>(st.st_size),
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec};
}

}  // namespace

FileStatus ReadOnlyFile::Status() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) throw SystemError(errno);
  return StatusFrom(st);
}

std::optional<FileStatus> StatusOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StatusFrom(st);
}

bool ReadOnlyFile::IsRegularFile() const {
  struct stat st {};
  return ::fstat(static_cast<int>(handle_), &st) == 0 && S_ISREG(st.st_mode);
}

void ReadOnlyFile::AdviseSequential() {
  ::posix_fadvise(static_cast<int>(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

NewFile NewFile::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw SystemError(errno);
  return NewFile(fd);
}

NewFile NewFile::CreateNew(const std::string& path, const std::string& like) {
  struct stat st {};
  const bool has_like = ::stat(like.c_str(), &st) == 0;
  // Made private first, so that text meant for the owner alone is never
  // readable by others on the way.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, has_like ? 0600 : 0666);
  if (fd < 0) throw SystemError(errno);
  NewFile file(fd);
  if (has_like && ::fchmod(fd, st.st_mode & 0777) != 0) throw SystemError(errno);
  return file;
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

// Writes all `size` bytes to `fd`. Throws SystemError on failure.
void WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A new file open for reading and writing that no other process can open:
// never named where O_TMPFILE is had, else named for a moment.
int OpenAnonymousFile() {
  std::error_code ec;
  std::string folder = std::filesystem::temp_directory_path(ec).string();
  if (ec) folder = "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/marvetta-input-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) throw SystemError(errno);
  ::unlink(name.c_str());
  return fd;
}

}  // namespace

void NewFile::Write(const void* data, std::size_t size) {
  WriteAll(static_cast<int>(handle_), data, size);
}

void NewFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (fd >= 0 && ::close(fd) != 0) throw SystemError(errno);
}

ReadOnlyFile ReadOnlyFile::OfStandardInput() {
  ReadOnlyFile file(OpenAnonymousFile());
  const int fd = static_cast<int>(file.handle_);
  InputReader input;
  std::vector<char> buffer(1u << 20);
  for (std::size_t n; (n = input.Read(buffer.data(), buffer.size())) > 0;)
    WriteAll(fd, buffer.data(), n);
  if (::lseek(fd, 0, SEEK_SET) < 0) throw SystemError(errno);
  return file;
}

InputReader::InputReader() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError(errno);
  wake_read_ = ends[0];
  wake_write_ = ends[1];
}

InputReader::~InputReader() {
  ::close(static_cast<int>(wake_read_));
  ::close(static_cast<int>(wake_write_));
}

std::size_t InputReader::Read(void* buffer, std::size_t size) {
  for (;;) {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {static_cast<int>(wake_read_), POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw SystemError(errno);
    }
    if (ready[1].revents != 0) return 0;
    // Closed input (POLLHUP) is read too: what is left in it, then its end.
    if (ready[0].revents & POLLNVAL) return 0;
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR && errno != EAGAIN) throw SystemError(errno);
  }
}

void InputReader::Stop() noexcept {
  const char wake = 1;
  // A full pipe has woken the reader already.
  [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(wake_write_), &wake, 1);
}

ChangeWaiter::ChangeWaiter(const std::string& path)
    : path_(path), name_(std::filesystem::path(path).filename().string()) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (::inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
  WatchFile();
}

ChangeWaiter::~ChangeWaiter() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Watches the file that the path names now; a file renamed away keeps its
// watch until the kernel drops it.
void ChangeWaiter::WatchFile() {
  file_watch_ = ::inotify_add_watch(static_cast<int>(handle_), path_.c_str(),
                                    IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
}

bool ChangeWaiter::Wait(int milliseconds) {
  if (handle_ < 0) {
    ::poll(nullptr, 0, milliseconds);
    return false;
  }
  // Names of other files coming and going in the folder are passed over,
  // and the wait goes on for the time left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{static_cast<int>(handle_), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    alignas(inotify_event) char events[8192];
    bool file = false, name = false;
    for (ssize_t n; (n = ::read(static_cast<int>(handle_), events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        file = file || (event->wd == file_watch_ && !(event->mask & IN_IGNORED));
        name = name || (event->len > 0 && name_ == event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (name) WatchFile();  // the path may name another file now
    if (file || name) return true;
  }
}

void AdviseLargePages(void* address, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Only the whole pages inside the buffer; the system then backs every
  // large-page-aligned stretch of them with one large page.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + size) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)address;
  (void)size;
#endif
}

void WidenOutputPipe() {
#ifdef F_SETPIPE_SZ
  struct stat status;
  if (::fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode))
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // refused above the system's limit: kept as is
#endif
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> NamesInFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(path.c_str());
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return names;
}

void CheckWritable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError(errno);
  ::close(fd);
}

std::string FinalPath(const std::string& path) {
  // realpath needs the last file to exist: a link to a name where there is
  // no file yet is followed by hand.
  std::string at = path;
  for (int links = 0; links < 40; ++links) {
    if (char* resolved = ::realpath(at.c_str(), nullptr)) {
      std::string final_path(resolved);
      std::free(resolved);
      return final_path;
    }
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return at;  // no link: the name of a file still to be made
    at = (std::filesystem::path(at).parent_path() / target).string();
  }
  return path;  // a loop of links
}

void ReplaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw SystemError(errno);
}

void RemoveFile(const std::string& path) noexcept { ::unlink(path.c_str()); }

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::int64_t ProcessId() { return ::getpid(); }

bool ProcessRuns(std::int64_t pid) {
  // Signal 0 is sent to none: it asks only whether the process is there.
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

namespace {

template <typename T>
bool ReadStruct(ReadOnlyFile& file, std::uint64_t offset, T* out) {
  return file.ReadAt(offset, out, sizeof(T)) == sizeof(T);
}

// Finds the named section in a 64-bit ELF file; returns its bytes, or
// nothing when the file is not such a file or has no such section.
std::vector<std::uint8_t> FindElfSection(ReadOnlyFile& file, std::string_view name) {
  Elf64_Ehdr header{};
  if (!ReadStruct(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum)
    return {};
  auto section_header = [&](unsigned index, Elf64_Shdr* out) {
    return ReadStruct(file, header.e_shoff + std::uint64_t{index} * sizeof(Elf64_Shdr), out);
  };
  Elf64_Shdr names{};
  if (!section_header(header.e_shstrndx, &names)) return {};
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    if (!section_header(i, &section) || section.sh_name >= names.sh_size) continue;
    char candidate[64] = {};
    file.ReadAt(names.sh_offset + section.sh_name, candidate, sizeof candidate - 1);
    if (name != candidate || section.sh_type == SHT_NOBITS) continue;
    if (section.sh_size > (1u << 20)) return {};
    std::vector<std::uint8_t> bytes(section.sh_size);
    if (file.ReadAt(section.sh_offset, bytes.data(), bytes.size()) != bytes.size()) return {};
    return bytes;
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> ReadVersionBlock(const std::string& path) {
  ReadOnlyFile file = ReadOnlyFile::Open(path);
  std::vector<std::uint8_t> block = FindElfSection(file, kVersionSection);
  if (block.empty()) throw SystemError(ENODATA);
  return block;
}

void HoldInstanceMarker(const std::string& name) {
  // An abstract-namespace socket name: it exists while the socket is open
  // and vanishes with the process. The result is not examined.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0)
    ::close(fd);  // another instance holds it; we run all the same
}

namespace {

// A small text file's content, "" when it cannot be read.
std::string ReadSmallFile(const char* path) {
  std::string text;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < 65536 && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(fd);
  return text;
}

}  // namespace

std::string ComputerName() {
  char name[256] = "";
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return std::string(name).substr(0, 15);
}

std::string UserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_name || !*found->pw_name || std::strlen(found->pw_name) > 254) {
    return "Unknown";
  }
  return found->pw_name;
}

std::string MachineId() {
  std::string id = ReadSmallFile("/etc/machine-id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

SystemFacts ReadSystemFacts() {
  SystemFacts facts;
  facts.osRelease = ReadSmallFile("/etc/os-release");
  if (facts.osRelease.empty()) facts.osRelease = ReadSmallFile("/usr/lib/os-release");
  utsname names{};
  if (::uname(&names) == 0) {
    facts.sysname = names.sysname;
    facts.release = names.release;
    facts.machine = names.machine;
  }
  return facts;
}

}  // namespace marvetta::platform
