// Atomic replacement of a small file: write a temporary file next to the
// target, flush it to disk, rename it into place. A crash or a failed write
// leaves the old file (or none), never a truncated one. Only regular files
// are read or replaced: a FIFO, a device or a dangling symbolic link is
// refused rather than blocked on or replaced by a new file.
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

// The mode a file created by open(..., 0666) would get: 0666 minus the
// umask, read without changing it (umask() would race with other threads).
// Without /proc the file stays private.
mode_t default_file_mode() {
  mode_t mode = 0600;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned mask;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        mode = 0666 & ~static_cast<mode_t>(mask);
        break;
      }
    std::fclose(f);
  }
  return mode;
}

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

int open_temp_beside(const char* dir, char* temp, size_t cap) noexcept {
  for (int attempt = 0; attempt < 16; attempt++) {
    // A fixed-length name, whatever the target's: a target name of up to
    // NAME_MAX characters must not make the temporary one too long.
    const unsigned tag = g_temp_counter.fetch_add(1) * 2654435761u ^ static_cast<unsigned>(::getpid());
    const int n = std::snprintf(temp, cap, "%s/.vorn-cfg-%08x.tmp", dir, tag);
    if (n < 0 || static_cast<size_t>(n) >= cap) return -1;
    // Private from the start: the new contents are never readable by others
    // before the final mode is set.
    const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int open_regular_for_reading(const char* path) noexcept {
  // O_NONBLOCK keeps open() from waiting for a writer on a FIFO; what is not
  // a regular file is refused before anything is read.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int write_file_atomically(const char* path, const char* data, size_t len) noexcept {
  if (!path || !*path) return -1;

  // Replace what a symbolic link points to, not the link itself; a link
  // that points nowhere is refused rather than replaced by a regular file.
  char target[PATH_MAX];
  struct stat lst;
  const bool is_link = ::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode);
  if (is_link) {
    if (!::realpath(path, target)) return -1;
  } else {
    size_t n = std::strlen(path);
    if (n >= sizeof target) return -1;
    std::memcpy(target, path, n + 1);
  }
  struct stat st;
  const bool exists = ::stat(target, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return -1;  // directory, FIFO, device, socket
  if (!exists && errno != ENOENT) return -1;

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
  const int fd = open_temp_beside(dir, temp, sizeof temp);
  if (fd < 0) return -1;

  bool ok = write_all(fd, data, len);
  // The final mode only once the contents are complete: the old file's, or
  // what creating the file directly would have given.
  ok = ok && ::fchmod(fd, exists ? (st.st_mode & 07777) : default_file_mode()) == 0;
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
