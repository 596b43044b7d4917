/*
 * Reads whole files into wiped strings and writes results out, with failures reported as one
 * stderr message and an exit status. read_all itself prints nothing and leaves the reason in
 * errno, which cannot_read turns into the message, so no call that may change errno belongs
 * between them. Commands call refuse_existing before costly work, and write_out applies the same
 * rule again at the moment it opens the file.
 */
#include "tools/files.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/commands.h"

namespace vorn::tools {

void Secret::wipe() {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

bool is_stdio(const char* path) { return std::strcmp(path, kStdio) == 0; }
const char* shown(const char* path) { return is_stdio(path) ? "standard input" : path; }

// Key files pass through here, so the read buffer is wiped and growth does
// not leave stray copies behind.
bool read_all(const char* path, Secret& out) {
  const bool in = is_stdio(path);
  int fd = in ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    if (!in) ::close(fd);
    errno = e;
    return false;
  }
  out.wipe();
  // One byte over the size: a 1000-byte file reserves 1001 and is read without regrowth. Pipes and
  // terminals start at 64 KiB.
  size_t cap = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536;
  out.s.reserve(cap);
  char buf[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // The string's own growth would free the old block unwiped, so the larger one is filled by
    // hand. With 65536 bytes held and 16384 more read, 163840 are reserved.
    if (out.s.size() + static_cast<size_t>(n) > out.s.capacity()) {
      std::string bigger;
      bigger.reserve(2 * (out.s.size() + static_cast<size_t>(n)));
      bigger.append(out.s);
      out.wipe();
      out.s.swap(bigger);
    }
    out.s.append(buf, static_cast<size_t>(n));
  }
  const int e = errno;
  OPENSSL_cleanse(buf, sizeof buf);
  if (!in) ::close(fd);
  errno = e;
  return ok;
}

int cannot_read(const char* path) { return file_failure(shown(path), std::strerror(errno)); }

int refuse_existing(const char* path, bool force) {
  struct stat st;
  if (force || is_stdio(path) || ::lstat(path, &st) != 0) return kExitOk;
  return file_failure(path, "exists; --force overwrites it");
}

// Without `force` the kernel refuses an existing file (O_EXCL), so a file
// made after refuse_existing looked is not overwritten either.
int write_out(const char* path, const void* data, size_t len, bool secret, bool force) {
  const bool out = is_stdio(path);
  int fd = STDOUT_FILENO;
  if (!out) {
    fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL), secret ? 0600 : 0644);
    if (fd < 0) return errno == EEXIST ? refuse_existing(path, false) : file_failure(path, std::strerror(errno));
  }
  // open applies its mode only to a file it creates, so an overwritten private file needs its
  // permissions tightened before the first byte.
  bool ok = out || !secret || ::fchmod(fd, 0600) == 0;
  const char* p = static_cast<const char*>(data);
  while (ok && len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      len -= static_cast<size_t>(n);
    }
  }
  const int e = errno;
  if (!out && ::close(fd) != 0) ok = false;
  else errno = e;
  if (!ok) return file_failure(out ? "standard output" : path, std::strerror(errno));
  return kExitOk;
}

}  // namespace vorn::tools
