#pragma once
// One reader and writer of the families' configuration files. A family is a
// traits type: its record, the reader's line buffer, whether it keeps an
// active copy, its default record and its file layout. The layout table
// drives both directions, so a key can never be saved under one name and
// loaded under another.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "vorn/config.h"

namespace vorn::api::config {

enum class Kind : uint8_t {
  kText,     // a literal line (comment, section header, or empty)
  kBool,     // "key = true|false"
  kInt,      // "key = %d", read back as that integer
  kLogFile,  // "key = text"
};

struct Line {
  Kind kind;
  const char* text;  // the literal, or the key
  size_t offset;     // field offset for keyed lines
  bool enables_set;  // an enable flag of a parameter set (validation)
};

constexpr Line text(const char* t) { return {Kind::kText, t, 0, false}; }
constexpr Line flag(const char* key, size_t off) { return {Kind::kBool, key, off, false}; }
constexpr Line set_flag(const char* key, size_t off) { return {Kind::kBool, key, off, true}; }
constexpr Line integer(const char* key, size_t off) { return {Kind::kInt, key, off, false}; }
constexpr Line log_file(const char* key, size_t off) { return {Kind::kLogFile, key, off, false}; }

// Size cap on what the loader reads: a configuration file is a few hundred
// bytes, and a path such as /dev/zero must not keep the loader busy forever.
constexpr size_t kMaxFileBytes = 1u << 20;

// Writes the whole buffer to path so that a reader sees either the old file
// or the complete new one. 0 on success, -1 on any failure (nothing left
// behind).
int write_file_atomically(const char* path, const char* data, size_t len) noexcept;

// Creates a new temporary file with mode 0600 in dir, its name (at most 24
// characters after "dir/") in temp. The descriptor, or -1.
int open_temp_beside(const char* dir, char* temp, size_t cap) noexcept;

// A descriptor for reading path if it is a regular file, else -1; never
// waits (a FIFO without a writer is refused, not waited for).
int open_regular_for_reading(const char* path) noexcept;

// The file's bytes, with one callback per line piece of at most cap - 1
// bytes. Returns false when the file cannot be opened or read.
template <class OnLine>
bool read_lines(const char* path, size_t cap, OnLine&& on_line) noexcept {
  const int fd = open_regular_for_reading(path);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return false;
  }
  char line[512];
  if (cap > sizeof line) cap = sizeof line;
  size_t len = 0, total = 0;
  bool skipping = false;  // inside the unread rest of an over-long line
  bool ok = true;
  char chunk[4096];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n == 0) {
      if (std::ferror(f)) ok = false;
      break;
    }
    total += n;
    if (total > kMaxFileBytes) {
      ok = false;
      break;
    }
    for (size_t i = 0; i < n; i++) {
      char c = chunk[i];
      if (skipping) {
        if (c == '\n') skipping = false;
        continue;
      }
      line[len++] = c;
      if (c == '\n') {
        on_line(std::string_view(line, len));
        len = 0;
      } else if (len == cap - 1) {
        // The reader's buffer is full: handle what fits and drop the rest
        // of the line, which the author never meant as a line of its own.
        on_line(std::string_view(line, len));
        len = 0;
        skipping = true;
      }
    }
  }
  if (ok && len > 0) on_line(std::string_view(line, len));
  std::fclose(f);
  return ok;
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trim_key(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A value made only of blanks becomes empty.
inline std::string_view trim_value(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

inline int32_t parse_bool(std::string_view v) { return (v == "true" || v == "1") ? 1 : 0; }

// An integer key takes the decimal number it was saved as; otherwise it
// reads like a boolean ("true" is 1, anything else 0).
inline int32_t parse_int(std::string_view v) {
  char buf[16];
  if (v.empty() || v.size() >= sizeof buf) return parse_bool(v);
  std::memcpy(buf, v.data(), v.size());
  buf[v.size()] = '\0';
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(buf, &end, 10);
  if (errno != 0 || end != buf + v.size() || n < INT32_MIN || n > INT32_MAX || is_blank(buf[0]))
    return parse_bool(v);
  return static_cast<int32_t>(n);
}

template <class Rec>
int32_t& int_field(Rec& r, size_t off) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(&r) + off);
}
template <class Rec>
int32_t int_field(const Rec& r, size_t off) {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const unsigned char*>(&r) + off);
}
template <class Rec>
char* text_field(Rec& r, size_t off) {
  return reinterpret_cast<char*>(&r) + off;
}
template <class Rec>
const char* text_field(const Rec& r, size_t off) {
  return reinterpret_cast<const char*>(&r) + off;
}

template <class T>
void apply_line(typename T::Record& rec, std::string_view line) {
  if (line.empty()) return;
  char first = line.front();
  if (first == '#' || first == ';' || first == '[' || first == '\n') return;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = trim_key(line.substr(0, eq));
  std::string_view value = trim_value(line.substr(eq + 1));
  for (const Line& l : T::kLayout) {
    if (l.kind == Kind::kText || key != l.text) continue;
    if (l.kind == Kind::kLogFile) {
      // Taken only when it fits with its terminating zero; an empty value
      // leaves the field as it is.
      if (!value.empty() && value.size() < VORN_CONFIG_LOG_FILE_MAX &&
          value.find('\0') == std::string_view::npos) {
        char* dst = text_field(rec, l.offset);
        std::memcpy(dst, value.data(), value.size());
        dst[value.size()] = '\0';
      }
    } else {
      int_field(rec, l.offset) = l.kind == Kind::kInt ? parse_int(value) : parse_bool(value);
    }
    return;
  }
}

template <class T>
typename T::Record* make_default() noexcept {
  auto* rec = static_cast<typename T::Record*>(std::malloc(sizeof(typename T::Record)));
  if (rec) std::memcpy(rec, &T::kDefaults, sizeof *rec);
  return rec;
}

template <class T>
typename T::Record* load(const char* path) noexcept {
  auto* rec = make_default<T>();
  if (!rec || !path) return rec;
  bool ok = read_lines(path, T::kLineBuffer, [rec](std::string_view line) { apply_line<T>(*rec, line); });
  // A file that fails part-way is treated as unreadable: all defaults,
  // never a mixture.
  if (!ok) std::memcpy(rec, &T::kDefaults, sizeof *rec);
  return rec;
}

// The log file name must load back unchanged: one line, no blanks at its
// ends, terminated within its array.
inline bool savable_text(const char* s) {
  size_t n = strnlen(s, VORN_CONFIG_LOG_FILE_MAX);
  if (n == VORN_CONFIG_LOG_FILE_MAX) return false;
  if (n > 0 && (is_blank(s[0]) || is_blank(s[n - 1]))) return false;
  return std::strpbrk(s, "\r\n") == nullptr;
}

template <class T>
int save(const typename T::Record* cfg, const char* path) noexcept {
  if (!cfg || !path) return VORN_CONFIG_ERROR_NULL_POINTER;
  char out[4096];
  size_t pos = 0;
  for (const Line& l : T::kLayout) {
    int n;
    size_t room = sizeof out - pos;
    switch (l.kind) {
      case Kind::kText:
        n = std::snprintf(out + pos, room, "%s\n", l.text);
        break;
      case Kind::kBool:
        n = std::snprintf(out + pos, room, "%s = %s\n", l.text, int_field(*cfg, l.offset) ? "true" : "false");
        break;
      case Kind::kInt:
        n = std::snprintf(out + pos, room, "%s = %d\n", l.text, static_cast<int>(int_field(*cfg, l.offset)));
        break;
      case Kind::kLogFile: {
        const char* s = text_field(*cfg, l.offset);
        if (!savable_text(s)) return VORN_CONFIG_ERROR_INVALID;
        n = std::snprintf(out + pos, room, "%s = %s\n", l.text, s);
        break;
      }
      default:
        return VORN_CONFIG_ERROR_INVALID;
    }
    if (n < 0 || static_cast<size_t>(n) >= room) return VORN_CONFIG_ERROR_MEMORY;
    pos += static_cast<size_t>(n);
  }
  return write_file_atomically(path, out, pos) == 0 ? VORN_CONFIG_SUCCESS : VORN_CONFIG_ERROR_FILE_IO;
}

template <class T>
int validate(const typename T::Record* cfg) noexcept {
  if (!cfg) return VORN_CONFIG_ERROR_NULL_POINTER;
  for (const Line& l : T::kLayout)
    if (l.enables_set && int_field(*cfg, l.offset)) return VORN_CONFIG_SUCCESS;
  return VORN_CONFIG_ERROR_INVALID;
}

// The family's active copy; only families that keep one use it. Readers
// copy it out under the lock, so apply can free the record it replaces
// without pulling it from under a reader.
template <class T>
struct ActiveSlot {
  std::mutex lock;
  typename T::Record* record = nullptr;  // never released before exit
};
template <class T>
ActiveSlot<T>& active() noexcept {
  static ActiveSlot<T> slot;
  return slot;
}

// Copies the active record into out; false while there is none.
template <class T>
bool active_copy(typename T::Record* out) noexcept {
  ActiveSlot<T>& slot = active<T>();
  std::lock_guard<std::mutex> hold(slot.lock);
  if (slot.record == nullptr) return false;
  std::memcpy(out, slot.record, sizeof *out);
  return true;
}

template <class T>
int apply(const typename T::Record* cfg) noexcept {
  if constexpr (!T::kKeepsActive) {
    return cfg ? VORN_CONFIG_SUCCESS : VORN_CONFIG_ERROR_NULL_POINTER;
  } else {
    if (!cfg || validate<T>(cfg) != VORN_CONFIG_SUCCESS) return VORN_CONFIG_ERROR_INVALID;
    auto* copy = static_cast<typename T::Record*>(std::malloc(sizeof *cfg));
    if (!copy) return VORN_CONFIG_ERROR_MEMORY;
    std::memcpy(copy, cfg, sizeof *cfg);
    ActiveSlot<T>& slot = active<T>();
    typename T::Record* previous;
    {
      std::lock_guard<std::mutex> hold(slot.lock);
      previous = slot.record;
      slot.record = copy;
    }
    std::free(previous);
    return VORN_CONFIG_SUCCESS;
  }
}

}  // namespace vorn::api::config
