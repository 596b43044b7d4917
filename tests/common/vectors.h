#pragma once
// Reader for the vector files in tests/data: '#' comment lines, cases as
// blocks of "key = value" lines separated by blank lines.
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

}  // namespace vorn::test
