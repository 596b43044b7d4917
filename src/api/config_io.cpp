// Atomic replacement of a small file: write a temporary file next to the
// target, flush it to disk, rename it into place. A crash or a failed write
// leaves the old file (or none), never a truncated one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/config_file.h"

namespace vorn::api::config {
namespace {

bool write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Devices, pipes and the like cannot be replaced by a rename; they get the
// bytes directly, and every write error counts.
int write_in_place(const char* path, const char* data, size_t len) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  bool ok = write_all(fd, data, len);
  if (::close(fd) != 0) ok = false;
  return ok ? 0 : -1;
}

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

int write_file_atomically(const char* path, const char* data, size_t len) noexcept {
  if (!path || !*path) return -1;
  struct stat st;
  bool exists = ::stat(path, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return -1;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, data, len);

  // Replace what a symbolic link points to, not the link itself.
  char target[PATH_MAX];
  struct stat lst;
  if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode) && ::realpath(path, target)) {
    // resolved into target
  } else {
    size_t n = std::strlen(path);
    if (n >= sizeof target) return -1;
    std::memcpy(target, path, n + 1);
  }

  const char* slash = std::strrchr(target, '/');
  char dir[PATH_MAX];
  const char* base;
  if (!slash) {
    std::strcpy(dir, ".");
    base = target;
  } else {
    size_t dlen = static_cast<size_t>(slash - target);
    if (dlen == 0) dlen = 1;  // the root directory
    std::memcpy(dir, target, dlen);
    dir[dlen] = '\0';
    base = slash + 1;
  }
  if (!*base) return -1;

  char temp[PATH_MAX];
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
    unsigned tag = g_temp_counter.fetch_add(1) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&st) >> 4);
    int n = std::snprintf(temp, sizeof temp, "%s/.%s.tmp-%ld-%08x", dir, base, static_cast<long>(::getpid()), tag);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temp) return -1;
    // 0666 lets the process umask decide, as creating the file directly would.
    fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;

  bool ok = true;
  if (exists) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && write_all(fd, data, len);
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  ok = ok && ::rename(temp, target) == 0;
  if (!ok) {
    ::unlink(temp);
    return -1;
  }
  // Make the rename itself durable; the data is already in place, so a
  // failure here is not reported.
  int dfd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

}  // namespace vorn::api::config
