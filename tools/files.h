#pragma once
// Files of the key commands: whole-file reads of keys, messages and
// passphrases (wiped when they go away), and writes that keep private files
// to their owner and never overwrite unless told to. "-" is standard input
// or output.
#include <cstddef>
#include <string>

namespace vorn::tools {

constexpr const char* kStdio = "-";

// Bytes that may be private (keys, passphrases, shared secrets): wiped when
// they go away.
struct Secret {
  std::string s;
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { wipe(); }
  void wipe();
};

bool is_stdio(const char* path);
// The path as messages name it ("standard input" for "-").
const char* shown(const char* path);

// The whole of a file or of standard input; false with errno set when it
// cannot be read.
bool read_all(const char* path, Secret& out);
// "vorn-pqc: <path>: <errno's text>" after a failed read_all; kExitFailed.
int cannot_read(const char* path);

// Whether a command may write `path`: standard output always; an existing
// file only with `force`. Returns an exit status, having said why not.
int refuse_existing(const char* path, bool force);

// Writes a file (a `secret` one readable by its owner only) or standard
// output. Without `force` an existing file is left alone. Returns an exit
// status, having said why it failed.
int write_out(const char* path, const void* data, size_t len, bool secret, bool force);

}  // namespace vorn::tools
