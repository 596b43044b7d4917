#pragma once
// Readers for the vector files in tests/data, both with '#' comment lines:
// cases as blocks of "key = value" lines separated by blank lines, and the
// one-line format, one case per line of whitespace-separated words with
// "-" for an empty field.
#include <map>
#include <string>
#include <vector>

#include "common/hex.h"

namespace vorn::test {

struct VectorCase {
  std::map<std::string, std::string> fields;
  int line = 0;  // first line of the case, for failure messages

  bool has(const std::string& k) const { return fields.count(k) != 0; }
  const std::string& str(const std::string& k) const;
  Bytes bytes(const std::string& k) const { return from_hex(str(k)); }
  // "where" text for SCOPED_TRACE: file line plus tcId when present.
  std::string where() const;
};

// Loads tests/data/<name>; fails the calling test (and returns empty) when
// the file is missing, so a lost data file never passes silently.
std::vector<VectorCase> load_vectors(const std::string& name);

// One line of the one-line format.
struct LineCase {
  std::vector<std::string> f;  // the words
  int line = 0;

  Bytes bytes(size_t i) const { return f.at(i) == "-" ? Bytes{} : from_hex(f.at(i)); }
  bool empty(size_t i) const { return f.at(i) == "-"; }
};

// Loads tests/data/<name> in the one-line format; like load_vectors, a
// missing or empty file fails the calling test.
std::vector<LineCase> load_lines(const std::string& name);

// Lines "KIND SET field...": the kind and the parameter set split off, so
// bytes(0) is the first field after the set.
struct KindSetCase {
  std::string kind, set;
  std::vector<std::string> f;  // fields after the set
  int line = 0;

  Bytes bytes(size_t i) const { return f.at(i) == "-" ? Bytes{} : from_hex(f.at(i)); }
};
std::vector<KindSetCase> load_kind_set(const std::string& name);

}  // namespace vorn::test
