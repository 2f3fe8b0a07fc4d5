#include "SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failed close is seen.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ESettingsRead SettingsFile_Read(const char* path, size_t cap, std::string* bytes) {
  bytes->clear();
  // Non-blocking, so that a pipe or a device at the file's name cannot hold the game thread.
  ScopedFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return ESettingsRead::kMissing;
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return ESettingsRead::kFailed;
  if (!S_ISREG(info.st_mode)) return ESettingsRead::kNotAFile;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > cap)
    return ESettingsRead::kTooLarge;

  // The file may grow while it is read: one byte past the cap tells.
  std::string read(cap + 1, '\0');
  size_t have = 0;
  while (have < read.size()) {
    const ssize_t n = ::read(fd.get(), read.data() + have, read.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ESettingsRead::kFailed;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > cap) return ESettingsRead::kTooLarge;
  read.resize(have);
  bytes->swap(read);
  return ESettingsRead::kRead;
}

bool SettingsFile_Replace(const char* path, const std::string& bytes) {
  const std::string temporary = std::string(path) + ".tmp";
  // A temporary file left by an interrupted write, or a link planted at its name, goes first; the
  // new one is created exclusively, so nothing is written through a link.
  unlink(temporary.c_str());
  ScopedFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return false;
  bool ok = WriteAll(fd.get(), bytes.data(), bytes.size());
  ok = fd.Close() && ok;
  if (ok && std::rename(temporary.c_str(), path) == 0) return true;
  unlink(temporary.c_str());
  return false;
}
