// Files and paths: the Win32 and CRT file calls and the case-insensitive path resolver.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "windows.h"

namespace zibar {
namespace {

// Built on first use and never destroyed: engine threads may still resolve paths or unmap
// views while static destructors run at exit.
struct PathCache {
  std::mutex mutex;                                    // s_pathMutex
  std::unordered_map<std::string, std::string> paths;  // s_pathCache, guarded by mutex
};

// The function-local static is initialised once even when several threads arrive together, so they
// all get the same cache and the same mutex.
PathCache& Paths() {
  static PathCache* const cache = new PathCache;
  return *cache;
}

// Remembers what munmap needs. A view may start inside its first page, so the address the caller
// holds is not enough to release the region.
struct ViewTable {
  std::mutex mutex;  // s_viewMutex
  // s_views: view address -> (start of the mmap region, its length); guarded by mutex.
  std::map<const void*, std::pair<void*, size_t>> views;
};

ViewTable& Views() {
  static ViewTable* const table = new ViewTable;
  return *table;
}

// Callers pass errno straight after the failing call, because any library call in between may
// overwrite it.
void SetLastErrorFromErrno(int error) {
  SetLastError(ErrnoToLastError(error));
}

// Bytes outside A-Z pass through unchanged, so accented or multi-byte letters in a file name match
// only when they are byte for byte the same.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// component carries a length while name ends in NUL. The NUL test inside the loop stops before
// reading past a shorter name, and the final test rejects a longer one: "Map" against "Ma" leaves
// name[2] == 'p' and fails.
bool EqualsIgnoringAsciiCase(const char* name, std::string_view component) {
  size_t i = 0;
  for (; i < component.size(); ++i) {
    if (name[i] == '\0' || AsciiLower(name[i]) != AsciiLower(component[i])) return false;
  }
  return name[i] == '\0';
}

// An empty path gets no slash in front, so a relative path stays relative; a path that is just "/"
// does not get a second one.
void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(component);
}

// stat follows symbolic links, so a dangling link counts as absent, as does a path whose lookup
// fails for another reason such as missing permission.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The first entry of directory whose name equals component ignoring ASCII case.
bool FindEntryIgnoringCase(const std::string& directory, std::string_view component, std::string* name) {
  // ResolvePath passes an empty directory while it is still at the start of a relative path; that
  // means the working directory.
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (EqualsIgnoringAsciiCase(entry->d_name, component)) {
      // If several entries differ only in case, the one readdir delivers first wins, and that
      // order is not defined. The caller's name is written only on a match.
      name->assign(entry->d_name);
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;

// Second 0 gives exactly the epoch constant, and second 1 adds 10,000,000 ticks. A time before
// 1970 also works: the negative value wraps as unsigned and the addition wraps it back, so -1 ends
// 10,000,000 ticks below the constant. The result is split into low and high 32-bit halves.
FILETIME ToFileTime(time_t seconds) {
  uint64_t ticks =
      static_cast<uint64_t>(static_cast<int64_t>(seconds)) * kFileTimeTicksPerSecond + kFileTimeUnixEpoch;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Reads on to the next entry matching the search pattern and fills data from it.
bool NextMatch(SFind* find, LPWIN32_FIND_DATAA data) {
  // The position lives in the DIR stream, so each call continues where the last one stopped.
  // FindFirstFileA and FindNextFileA both advance through here.
  while (dirent* entry = readdir(find->dir)) {
    // No flag treats a leading dot specially, so "*" also returns "." and "..", which callers have
    // to skip themselves.
    if (fnmatch(find->pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    if (data == nullptr) return true;
    // Clearing the record first supplies the terminator when strncpy fills all MAX_PATH - 1 bytes,
    // and leaves attributes, sizes and times at zero if the stat below fails.
    std::memset(data, 0, sizeof(*data));
    std::strncpy(data->cFileName, entry->d_name, MAX_PATH - 1);
    // readdir gives bare names, so the searched directory must be put in front before stat;
    // without a prefix the name is relative to the working directory.
    std::string full = find->prefix.empty() ? std::string(entry->d_name) : find->prefix + "/" + entry->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) == 0) {
      data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      uint64_t size = static_cast<uint64_t>(st.st_size);
      data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
      data->nFileSizeLow = static_cast<DWORD>(size);
      // The modification time stands in for all three times, so the creation and access fields
      // carry no information of their own.
      FILETIME time = ToFileTime(st.st_mtime);
      data->ftCreationTime = time;
      data->ftLastAccessTime = time;
      data->ftLastWriteTime = time;
    }
    return true;
  }
  return false;
}

}  // namespace

// The descriptor belongs to the handle object and is closed when ReleaseHandle drops the last
// reference.
SFile::~SFile() {
  if (fd >= 0) close(fd);
}

// This closes the mapping's own duplicate, made in CreateFileMappingA, and leaves the descriptor
// of the file handle open.
SMapping::~SMapping() {
  if (fd >= 0) close(fd);
}

SFind::~SFind() {
  if (dir != nullptr) closedir(dir);
}

// Errors without a case keep their errno number. That is right for ENOENT, whose value 2 equals
// ERROR_FILE_NOT_FOUND; a new case is needed wherever the two numberings differ and a caller tests
// the code.
DWORD ErrnoToLastError(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return static_cast<DWORD>(error);
  }
}

// Turns a Windows path into a POSIX one: "C:\Data\\map.txt" becomes "Data/map.txt". Dropping the
// drive together with one following slash makes the path relative to the working directory, while
// a leading slash without a drive stays absolute. Null gives an empty string.
std::string NormalizeSlashes(const char* path) {
  std::string out;
  if (path == nullptr) return out;
  size_t length = std::strlen(path);
  const char* p = path;
  const char* end = path + length;
  auto isSlash = [](char c) { return c == '/' || c == '\\'; };
  bool drive = length >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
  if (drive) {
    p += 2;
    if (p < end && isSlash(*p)) ++p;
  }
  out.reserve(static_cast<size_t>(end - p));
  for (; p < end; ++p) {
    char c = isSlash(*p) ? '/' : *p;
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

// Tries the exact spelling, then the cache, then walks the path one component at a time, matching
// each against the directory on disk. If a component is missing, allowPartial decides the result:
// true returns the corrected parents plus the rest as written, for calls that create something;
// false returns the normalised input, so the caller's own system call reports the error.
std::string ResolvePath(const char* path, bool allowPartial) {
  std::string norm = NormalizeSlashes(path);
  if (norm.empty() || Exists(norm)) return norm;

  // The key is lower-cased, so all ASCII case variants of one path share a single cache entry.
  std::string key(norm.size(), '\0');
  for (size_t i = 0; i < norm.size(); ++i) key[i] = AsciiLower(norm[i]);
  PathCache& cache = Paths();
  {
    std::string cached;
    {
      std::lock_guard<std::mutex> lock(cache.mutex);
      auto it = cache.paths.find(key);
      if (it != cache.paths.end()) cached = it->second;
    }
    // A stale entry stays until this path resolves again and overwrites it.
    if (!cached.empty() && Exists(cached)) return cached;
  }

  std::string resolved;
  size_t pos = 0;
  if (norm[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool complete = true;
  std::string entryName;
  // The bound includes norm.size() so that a trailing slash ends in one empty component, which is
  // skipped. After the last real component pos is size + 1 and the loop stops.
  while (pos <= norm.size()) {
    size_t slash = norm.find('/', pos);
    size_t end = slash == std::string::npos ? norm.size() : slash;
    std::string_view component(norm.data() + pos, end - pos);
    size_t next = end + 1;
    if (component.empty() || component == ".") {
      pos = next;
      continue;
    }
    std::string candidate = resolved;
    AppendComponent(candidate, component);
    // ".." is kept in the path rather than folded away, so the system resolves it, including
    // through symbolic links. An exact match is preferred over the directory scan.
    if (component == ".." || Exists(candidate)) {
      resolved = std::move(candidate);
    } else if (FindEntryIgnoringCase(resolved, component, &entryName)) {
      AppendComponent(resolved, entryName);
    } else {
      // With "DATA" on disk and "data/New/x.txt" asked for, resolved is "DATA" when "New" is not
      // found. It becomes "DATA/New", and the untouched tail "/x.txt" is appended.
      resolved = std::move(candidate);
      if (slash != std::string::npos) resolved.append(norm, slash, std::string::npos);
      complete = false;
      break;
    }
    pos = next;
  }

  // Only paths found in full are cached. A miss is not remembered, so a file created later is
  // found by the next call.
  if (complete) {
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.paths[key] = resolved;
  }
  return complete || allowPartial ? resolved : norm;
}

}  // namespace zibar

using zibar::ResolvePath;
using zibar::SetLastErrorFromErrno;

extern "C" {

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*share*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
  const bool write = (access & GENERIC_WRITE) != 0;
  const bool all = (access & GENERIC_ALL) != 0;
  const bool read = (access & GENERIC_READ) != 0;
  int mode = O_RDONLY;
  // GENERIC_ALL or read plus write opens for both; an access value with none of the three bits
  // falls back to read-only.
  if (write && !read && !all) {
    mode = O_WRONLY;
  } else if (write || all) {
    mode = O_RDWR;
  }

  int flags = 0;
  bool creates = false;
  switch (disposition) {
    case CREATE_NEW:
      flags = O_CREAT | O_EXCL;
      creates = true;
      break;
    case CREATE_ALWAYS:
      flags = O_CREAT | O_TRUNC;
      creates = true;
      break;
    case OPEN_ALWAYS:
      flags = O_CREAT;
      creates = true;
      break;
    case TRUNCATE_EXISTING:
      // A handle that cannot write must not empty the file (POSIX would truncate anyway).
      if (mode == O_RDONLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags = O_TRUNC;
      break;
    default:
      break;
  }

  // Dispositions that may create a file accept a partial result, so a new file lands in the
  // existing directory whatever case the caller used for it.
  std::string path = ResolvePath(name, creates);
  int fd = open(path.c_str(), mode | flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new zibar::SFile;
  file->fd = fd;
  file->path = std::move(path);
  HANDLE h = zibar::RegisterHandle(file);
  SetLastError(0);
  return h;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED /*overlapped*/) {
  // The count is set to the full amount only at the end. After a failure part way through it reads
  // 0, even though some bytes may already be in the file.
  if (written != nullptr) *written = 0;
  auto* f = static_cast<zibar::SFile*>(zibar::GetHandle(file, zibar::kHandleFile));
  if (f == nullptr) return FALSE;
  if (data == nullptr && count > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = count;
  // write may accept fewer bytes than asked, so the loop goes on with the rest, and repeats a call
  // interrupted by a signal. A return of 0 is treated as a full disk, since looping on it might
  // never end.
  while (left > 0) {
    ssize_t n = write(f->fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      return FALSE;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (written != nullptr) *written = count;
  return TRUE;
}

// The size is returned in halves: 5 GiB gives *sizeHigh = 1 and 0x40000000 as the result.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto* f = static_cast<zibar::SFile*>(zibar::GetHandle(file, zibar::kHandleFile));
  struct stat st;
  if (f == nullptr || fstat(f->fd, &st) != 0) {
    if (f != nullptr) SetLastErrorFromErrno(errno);
    if (sizeHigh != nullptr) *sizeHigh = 0;
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCSTR /*name*/) {
  auto* f = static_cast<zibar::SFile*>(zibar::GetHandle(file, zibar::kHandleFile));
  if (f == nullptr) return nullptr;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const bool writable = (protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)) != 0;
  uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  // A requested size of 0 means the current size of the file, so an empty file gives a mapping of
  // size 0, a case MapViewOfFile handles separately.
  if (size == 0) size = fileSize;
  if (size > fileSize) {
    // Pages past the end of the file would fault when touched: a writable mapping grows the
    // file to its size, a read-only one cannot be larger than the file.
    if (!writable) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
      SetLastErrorFromErrno(errno);
      return nullptr;
    }
  }
  // The mapping gets its own descriptor, so the caller may close the file handle first and still
  // map views.
  int fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  auto* mapping = new zibar::SMapping;
  mapping->fd = fd;
  mapping->writable = writable;
  mapping->size = size;
  return zibar::RegisterHandle(mapping);
}

// The view does not depend on the mapping handle afterwards: POSIX keeps a mapped region alive
// after its descriptor is closed, until UnmapViewOfFile.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto* m = static_cast<zibar::SMapping*>(zibar::GetHandle(mapping, zibar::kHandleFileMapping));
  if (m == nullptr) return nullptr;
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  // For an empty mapping size - 1 wraps to the largest 64-bit value, so this test passes and the
  // limit check below decides.
  if (m->size - 1 < offset) return nullptr;
  uint64_t length = bytes != 0 ? bytes : m->size - offset;
  if (length == 0) length = 1;
  // A view may not reach past the mapping: those pages have no file behind them. An empty
  // mapping gives only its one-byte view at offset 0.
  const uint64_t limit = m->size != 0 ? m->size : 1;
  // Written as a subtraction because offset + length could overflow; offset < limit is checked
  // first, so limit - offset cannot wrap.
  if (offset >= limit || length > limit - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }

  int protection = PROT_READ;
  int sharing = MAP_PRIVATE;
  // One bit in common with FILE_MAP_ALL_ACCESS is enough here, and the mapping must have been
  // created writable. Otherwise the view is private and read-only.
  if ((access & FILE_MAP_ALL_ACCESS) != 0 && m->writable) {
    protection = PROT_READ | PROT_WRITE;
    sharing = MAP_SHARED;
  }
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap accepts only page-aligned offsets. With 4096-byte pages, offset 5000 and length 100:
  // pageStart is 4096, delta 904 and the region 1004 bytes long, and the caller gets region + 904.
  const uint64_t pageStart = offset - offset % page;
  const uint64_t delta = offset - pageStart;
  const size_t regionLength = static_cast<size_t>(delta + length);
  void* region = mmap(nullptr, regionLength, protection, sharing, m->fd, static_cast<off_t>(pageStart));
  if (region == MAP_FAILED) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  void* view = static_cast<char*>(region) + delta;
  zibar::ViewTable& table = zibar::Views();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.views[view] = {region, regionLength};
  return view;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  zibar::ViewTable& table = zibar::Views();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.views.find(address);
  if (it == table.views.end()) return FALSE;
  // The lock is held across both steps. Once munmap returns, another thread's mmap may receive the
  // same address; its table entry has to wait until the old one is erased, or the erase would
  // remove the new one.
  munmap(it->second.first, it->second.second);
  table.views.erase(it);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (unlink(ResolvePath(name, false).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

// An existing directory spelled in another case resolves to its real name, so mkdir fails with
// EEXIST instead of creating a second one beside it.
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES /*security*/) {
  if (mkdir(ResolvePath(name, true).c_str(), 0755) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  struct stat st;
  if (stat(ResolvePath(name, false).c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Only the owner's write bit counts, the same bit SetFileAttributesA sets when it clears the
  // read-only attribute.
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  std::string path = ResolvePath(name, false);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FALSE;
  // Read-only removes the write bits of owner, group and others; clearing it gives write back to
  // the owner alone. So 0644 becomes 0444 and then 0644 again, but 0664 comes back as 0644.
  mode_t mode =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (st.st_mode & 07555) : ((st.st_mode & 07777) | 0200);
  return chmod(path.c_str(), mode) == 0 ? TRUE : FALSE;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  std::string norm = zibar::NormalizeSlashes(pattern);
  size_t slash = norm.rfind('/');
  std::string directory;
  std::string name = norm;
  if (slash != std::string::npos) {
    // "/name" searches the root, not the working directory.
    directory = slash == 0 ? std::string("/") : norm.substr(0, slash);
    name = norm.substr(slash + 1);
  }
  // On Windows "*.*" matches every name, while fnmatch would insist on a dot and miss names
  // without an extension.
  if (name == "*.*") name = "*";
  std::string resolved = directory.empty() ? std::string() : ResolvePath(directory.c_str(), false);
  DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto* find = new zibar::SFind;
  find->dir = dir;
  find->prefix = std::move(resolved);
  find->pattern = std::move(name);
  HANDLE h = zibar::RegisterHandle(find);
  // The object is registered before the first match is known, so an empty result must release it,
  // which also closes the directory. The last error is set after that, so the release cannot
  // change it.
  if (!zibar::NextMatch(find, data)) {
    zibar::ReleaseHandle(find);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
  auto* find = static_cast<zibar::SFind*>(zibar::GetHandle(search, zibar::kHandleFind));
  // A bad handle and the end of the listing both report ERROR_NO_MORE_FILES, replacing the code
  // GetHandle had set.
  if (find == nullptr || !zibar::NextMatch(find, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  auto* find = static_cast<zibar::SFind*>(zibar::GetHandle(search, zibar::kHandleFind));
  if (find == nullptr) return FALSE;
  zibar::ReleaseHandle(find);
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[1024];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  DWORD length = static_cast<DWORD>(std::strlen(cwd));
  // "/data" has length 5 and needs size 6. With size 5 nothing is written and 6 is returned, so a
  // result not below size tells the caller to retry with a larger buffer.
  if (buffer == nullptr || length >= size) return length + 1;
  std::memcpy(buffer, cwd, length + 1);
  return length;
}

DWORD GetModuleFileNameA(HMODULE /*module*/, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  char cwd[1024];
  std::string path = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : ".";
  path += "/ravok2client.bin";
  // A path that is too long is cut to size - 1 bytes, so the text is terminated in every case.
  size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), copied);
  buffer[copied] = '\0';
  return static_cast<DWORD>(copied);
}

int _access(const char* name, int mode) {
  // The mask keeps the write (2) and read (4) bits, which have the same values in POSIX. Bit 1
  // would ask for execute permission there, so it is dropped, and mode 0 tests existence only.
  return access(ResolvePath(name, false).c_str(), mode & 6);
}

// Reports failure as -1 with errno, in the CRT manner, and does not set the Win32 last error as
// CreateDirectoryA does.
int _mkdir(const char* name) {
  return mkdir(ResolvePath(name, true).c_str(), 0755);
}

}  // extern "C"
