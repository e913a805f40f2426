// The platform seam on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h names ReplaceFileW ReplaceFile too; the seam's ReplaceFile is
// ours and must keep its name for the callers, which do not see windows.h.
#undef ReplaceFile

#include <algorithm>
#include <cwchar>
#include <string_view>

#include "platform/platform.h"

namespace marvetta::platform {
namespace {

// Converts in two calls: the first, with no output buffer, returns the number of UTF-16 units, the
// second fills a string of that size. Empty text returns early because the API reports a length of
// 0 as an error. With an explicit length no terminator is counted; the wstring supplies its own
// for c_str().
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The reverse of Wide, for buffers whose length an API has reported. A length of 0 returns before
// `text` is touched, so a null pointer is fine then; ErrorDescription relies on that. For CP_UTF8
// the last two arguments of the API must be null, or the call fails.
std::string Narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
  return out;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The same value as the default of handle_ in platform.h, so an object that never opened and one
// that was moved from look alike to Close and the destructors.
constexpr std::intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE

}  // namespace

// The code arrives by value, read before ErrorDescription runs: FormatMessageW may itself change
// the thread's last error.
SystemError::SystemError(int code) : std::runtime_error(ErrorDescription(code)), code_(code) {}

std::string ErrorDescription(int code) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `text`, hence the cast of a pointer to a pointer. Placeholders such as %1 must be left alone,
  // as no arguments are passed for them.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // For an unknown code the length is 0 and `text` stays null: the description is then empty, and
  // LocalFree accepts null. Otherwise "Access is denied.\r\n" loses its last three characters
  // below.
  std::string description = Narrow(text, length);
  ::LocalFree(text);
  // The system's texts end with a period and a line break; the program adds
  // its own period where it shows them.
  while (!description.empty() &&
         (description.back() == '\n' || description.back() == '\r' || description.back() == '.'))
    description.pop_back();
  return description;
}

int LastErrorCode() { return static_cast<int>(::GetLastError()); }
int NoDataErrorCode() { return ERROR_RESOURCE_TYPE_NOT_FOUND; }
int IsDirectoryErrorCode() { return ERROR_DIRECTORY; }

ReadOnlyFile ReadOnlyFile::Open(const std::string& path) {
  // Others may read the file while it is open here, never write it.
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // A directory ends here too, since CreateFileW refuses one without FILE_FLAG_BACKUP_SEMANTICS.
  // So does a file that someone already has open for writing, because the sharing mode admits
  // readers only.
  if (handle == INVALID_HANDLE_VALUE) throw SystemError(LastErrorCode());
  return ReadOnlyFile(reinterpret_cast<std::intptr_t>(handle));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) {
  // Ownership moves with the handle; without this both destructors would close it.
  other.handle_ = kNoHandle;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Moving an object onto itself would otherwise close its file and leave it empty.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

void ReadOnlyFile::Close() noexcept {
  if (handle_ != kNoHandle) ::CloseHandle(AsHandle(handle_));
  handle_ = kNoHandle;
}

std::size_t ReadOnlyFile::Read(void* buffer, std::size_t size) {
  RunReadHook();
  DWORD got = 0;
  // ReadFile takes a 32-bit count. Uncapped, a request for exactly 4 GiB would be cast to 0 and
  // look like the end of the file; capped, it is a short read of at most 1 GiB, which callers must
  // expect anyway.
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(AsHandle(handle_), buffer, want, &got, nullptr)) {
    DWORD error = ::GetLastError();
    // A pipe whose writer has closed its end reports an error instead of a read of 0 bytes; to the
    // caller both are the end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw SystemError(static_cast<int>(error));
  }
  return got;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  RunReadHook();
  // On a synchronous handle the OVERLAPPED only carries the offset, and the call still finishes
  // before it returns. Offset 0x100000010 splits into Offset 0x10 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  // A positioned read moves the file pointer of a synchronous handle; put
  // it back so that Read goes on where it was.
  LARGE_INTEGER position{};
  ::SetFilePointerEx(AsHandle(handle_), LARGE_INTEGER{}, &position, FILE_CURRENT);
  BOOL ok = ::ReadFile(AsHandle(handle_), buffer, want, &got, &at);
  // Saved now, as restoring the position may overwrite the thread's last error.
  DWORD error = ok ? 0 : ::GetLastError();
  ::SetFilePointerEx(AsHandle(handle_), position, nullptr, FILE_BEGIN);
  if (!ok) {
    // With an explicit offset, a read at or past the end fails with this code, where a plain read
    // would succeed with 0 bytes.
    if (error == ERROR_HANDLE_EOF) return 0;
    throw SystemError(static_cast<int>(error));
  }
  return got;
}

bool ReadOnlyFile::IsRegularFile() const {
  BY_HANDLE_FILE_INFORMATION info{};
  // The file type rules out pipes and consoles before the attributes are asked for.
  return ::GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(AsHandle(handle_), &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint64_t ReadOnlyFile::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(handle_), &size)) throw SystemError(LastErrorCode());
  return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

// Shared by Status, which turns an empty result into an exception, and StatusOf, which passes it
// on. The handle stays open and belongs to the caller.
std::optional<FileStatus> StatusOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  FileStatus status;
  status.id.device = info.dwVolumeSerialNumber;
  // The index is unique only within its volume, so the id needs both fields. Each high half is
  // widened before the shift, since shifting a 32-bit value by 32 is undefined.
  status.id.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // 100-nanosecond ticks since 1601.
  constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
  const auto ticks =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  // Subtract before multiplying: today's tick counts times 100 would overflow 64 signed bits. One
  // second after the start of 1970 is 10,000,000 ticks past the constant, which gives
  // 1,000,000,000 nanoseconds.
  status.modified = (ticks - kTicksFrom1601To1970) * 100;
  return status;
}

}  // namespace

FileStatus ReadOnlyFile::Status() const {
  std::optional<FileStatus> status = StatusOfHandle(AsHandle(handle_));
  // The last error is still that of the failed query, so no other system call may come between the
  // two.
  if (!status) throw SystemError(LastErrorCode());
  return *status;
}

std::optional<FileStatus> StatusOf(const std::string& path) {
  // Opened for no access, so a writer's sharing mode never refuses it.
  HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileStatus> status = StatusOfHandle(handle);
  ::CloseHandle(handle);
  return status;
}

void ReadOnlyFile::AdviseSequential() {}  // asked for at open

NewFile NewFile::Create(const std::string& path) {
  // Sharing mode 0 keeps others from opening the file for reading or writing until this handle is
  // closed.
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw SystemError(LastErrorCode());
  return NewFile(reinterpret_cast<std::intptr_t>(handle));
}

NewFile NewFile::CreateNew(const std::string& path, const std::string& /*like*/) {
  // CREATE_NEW checks for the name and creates the file in one step, so two processes cannot both
  // succeed.
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw SystemError(LastErrorCode());
  return NewFile(reinterpret_cast<std::intptr_t>(handle));
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNoHandle) ::CloseHandle(AsHandle(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

NewFile::~NewFile() {
  if (handle_ != kNoHandle) ::CloseHandle(AsHandle(handle_));
}

namespace {

// Writes all `size` bytes to `handle`. Throws SystemError on failure.
void WriteAll(HANDLE handle, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(handle, bytes, want, &put, nullptr)) throw SystemError(LastErrorCode());
    bytes += put;
    size -= put;
  }
}

// A new temporary file open for reading and writing, shared with no one,
// and deleted when its handle closes.
HANDLE OpenAnonymousFile() {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"mvt", 0, name) == 0)
    throw SystemError(LastErrorCode());
  HANDLE handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = LastErrorCode();
    ::DeleteFileW(name);
    throw SystemError(error);
  }
  return handle;
}

}  // namespace

void NewFile::Write(const void* data, std::size_t size) { WriteAll(AsHandle(handle_), data, size); }

void NewFile::Close() {
  HANDLE handle = AsHandle(handle_);
  // Cleared before the close, so that the destructor does not close the handle again when this
  // throws, and a second Close does nothing.
  handle_ = kNoHandle;
  if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) throw SystemError(LastErrorCode());
}

ReadOnlyFile ReadOnlyFile::OfStandardInput() {
  HANDLE handle = OpenAnonymousFile();
  ReadOnlyFile file(reinterpret_cast<std::intptr_t>(handle));
  InputReader input;
  std::vector<char> buffer(1u << 20);
  for (std::size_t n; (n = input.Read(buffer.data(), buffer.size())) > 0;)
    WriteAll(handle, buffer.data(), n);
  if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
    throw SystemError(LastErrorCode());
  return file;
}

InputReader::InputReader() {
  HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr) throw SystemError(LastErrorCode());
  wake_read_ = reinterpret_cast<std::intptr_t>(stop);
}

InputReader::~InputReader() { ::CloseHandle(AsHandle(wake_read_)); }

std::size_t InputReader::Read(void* buffer, std::size_t size) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE stop = AsHandle(wake_read_);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  for (;;) {
    if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return 0;
    const DWORD type = ::GetFileType(input);
    if (type == FILE_TYPE_PIPE) {
      // A read of an empty pipe cannot be stopped: only what is there is read.
      DWORD available = 0;
      if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE) return 0;
        throw SystemError(static_cast<int>(error));
      }
      if (available == 0) {
        ::WaitForSingleObject(stop, 20);
        continue;
      }
      want = std::min(want, available);
    } else if (type == FILE_TYPE_CHAR) {
      // A console is signalled when it holds input; its read then waits
      // for the line to end.
      HANDLE both[2] = {stop, input};
      if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) return 0;
    }
    DWORD got = 0;
    if (!::ReadFile(input, buffer, want, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      throw SystemError(static_cast<int>(error));
    }
    return got;
  }
}

void InputReader::Stop() noexcept { ::SetEvent(AsHandle(wake_read_)); }

ChangeWaiter::ChangeWaiter(const std::string& path) {
  std::wstring folder = Wide(path);
  // The separator stays on the folder: "C:\a.txt" gives "C:\", while "C:" alone would mean the
  // current folder of that drive. A bare file name gives ".".
  const std::size_t cut = folder.find_last_of(L"\\/");
  folder = cut == std::wstring::npos ? std::wstring(L".") : folder.substr(0, cut + 1);
  HANDLE handle = ::FindFirstChangeNotificationW(
      folder.c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  // On failure handle_ keeps its default, and Wait falls back to sleeping.
  if (handle != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ChangeWaiter::~ChangeWaiter() {
  if (handle_ != kNoHandle) ::FindCloseChangeNotification(AsHandle(handle_));
}

void ChangeWaiter::WatchFile() {}  // the folder's notification covers the file

// A change to any file directly in the folder ends the wait, so true means only that the file is
// worth looking at again. The time must not be negative: -1 becomes INFINITE. After a change the
// notification has to be armed again, or the next Wait would return at once.
bool ChangeWaiter::Wait(int milliseconds) {
  if (handle_ == kNoHandle) {
    ::Sleep(static_cast<DWORD>(milliseconds));
    return false;
  }
  if (::WaitForSingleObject(AsHandle(handle_), static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0)
    return false;
  ::FindNextChangeNotification(AsHandle(handle_));
  return true;
}

void AdviseLargePages(void*, std::size_t) {}

void WidenOutputPipe() {}

bool IsDirectory(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  // The attributes are those of a link itself, not of its target, so the reparse-point bit turns
  // links away.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::vector<std::string> NamesInFolder(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Wide(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name.data(), name.size()));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

void CheckWritable(const std::string& path) {
  // As NewFile::Create opens it, without truncating.
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  // Because nothing is shared, this also fails while someone else has the file open for reading or
  // writing.
  if (handle == INVALID_HANDLE_VALUE) throw SystemError(LastErrorCode());
  ::CloseHandle(handle);
}

std::string FinalPath(const std::string& path) {
  HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(
      handle, final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
  // When the buffer is too small the result is the size needed, terminator included; when it fits,
  // it is the length without the terminator. So n below the size means success.
  if (n >= final_path.size()) {
    final_path.resize(n);
    n = ::GetFinalPathNameByHandleW(handle, final_path.data(),
                                    static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(handle);
  // Zero is a failure; a value still too large means the name grew between the calls. Either way
  // the caller gets its own path back.
  if (n == 0 || n >= final_path.size()) return path;
  // The UNC prefix is tested first because the shorter one matches it as well.
  // "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\x" becomes "C:\x".
  final_path.resize(n);
  // The answer comes as "\\?\C:\..." or "\\?\UNC\server\...".
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0)
    final_path = L"\\\\" + final_path.substr(8);
  else if (final_path.rfind(L"\\\\?\\", 0) == 0)
    final_path = final_path.substr(4);
  return Narrow(final_path.data(), final_path.size());
}

void ReplaceFile(const std::string& from, const std::string& to) {
  // ReplaceFileW keeps what the replaced file carried (attributes, access
  // rights); it needs a file there to replace.
  if (::ReplaceFileW(Wide(to).c_str(), Wide(from).c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
    return;
  // Reached when `to` does not exist yet or ReplaceFileW failed for another reason; the error
  // thrown is the one from this second attempt.
  if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    throw SystemError(LastErrorCode());
}

void RemoveFile(const std::string& path) noexcept { ::DeleteFileW(Wide(path).c_str()); }

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves it
    // whole. Otherwise the buffer doubles: 260, 520, 1040.
    if (n < path.size()) return Narrow(path.data(), n);
    path.resize(path.size() * 2);
  }
}

std::int64_t ProcessId() { return ::GetCurrentProcessId(); }

bool ProcessRuns(std::int64_t pid) {
  if (pid <= 0 || pid > 0xFFFFFFFF) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return runs;
}

std::vector<std::uint8_t> ReadVersionBlock(const std::string& path) {
  std::wstring name = Wide(path);
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(name.c_str(), &ignored);
  // A file without a version block ends here, so callers never receive an empty vector.
  if (size == 0) throw SystemError(LastErrorCode());
  std::vector<std::uint8_t> block(size);
  if (!::GetFileVersionInfoW(name.c_str(), 0, size, block.data()))
    throw SystemError(LastErrorCode());
  return block;
}

// The handle is not kept, so nothing can close it early; the system does at exit, and the name
// goes with its last handle. Each call opens another handle.
void HoldInstanceMarker(const std::string& name) {
  // Held until the process ends; whether it existed is not examined.
  ::CreateMutexW(nullptr, FALSE, Wide(name).c_str());
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &length)) return {};
  // Here the returned count excludes the terminating zero, unlike the one from GetUserNameW below.
  return Narrow(name, std::min<DWORD>(length, 15));
}

std::string UserName() {
  wchar_t name[257] = {};
  DWORD length = 257;
  // The zero check also keeps length - 1 from wrapping around.
  if (!::GetUserNameW(name, &length) || length == 0) return "Unknown";
  return Narrow(name, length - 1);  // the count includes the terminating zero
}

std::string MachineId() {
  wchar_t value[64] = {};
  // In bytes, not characters. A value too long for the buffer makes the call fail, and the result
  // is "".
  DWORD size = sizeof value;
  // The 64-bit view is named explicitly because a 32-bit process would otherwise be redirected to
  // its own copy of the key.
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return Narrow(value, wcsnlen(value, 64));
}

SystemFacts ReadSystemFacts() {
  SystemFacts facts;
  facts.windows = true;
  // RtlGetVersion reports the true version, unlike GetVersionEx under the
  // compatibility shims.
  OSVERSIONINFOEXW info{};
  // The size must be set before the call; the system uses it to tell which form of the structure
  // it was given.
  info.dwOSVersionInfoSize = sizeof info;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  // ntdll.dll is loaded in every process, and GetModuleHandleW takes no reference, so there is
  // nothing to free.
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    // Through void(*)(), the generic function pointer, as GetProcAddress's
    // own type does not match the function's.
    auto get = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlGetVersion")));
    // Zero is the success status. On failure the version numbers stay 0 and `server` stays false.
    if (get && get(&info) == 0) {
      facts.major = static_cast<int>(info.dwMajorVersion);
      facts.minor = static_cast<int>(info.dwMinorVersion);
      facts.build = static_cast<int>(info.dwBuildNumber);
      facts.servicePack = info.wServicePackMajor;
      // Domain controllers have a product type of their own, so everything but a workstation
      // counts as a server.
      facts.server = info.wProductType != VER_NT_WORKSTATION;
    }
  }
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  // The native query matters for a 32-bit process on x64 Windows, to which GetSystemInfo would
  // report an x86 processor.
  facts.x64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  facts.r2 = ::GetSystemMetrics(SM_SERVERR2) != 0;
  return facts;
}

}  // namespace marvetta::platform
