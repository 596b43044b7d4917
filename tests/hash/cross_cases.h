#pragma once
// The cases of tests/data/hash_cross.txt: one per line, "ALG MSG OUT".
#include <string>
#include <vector>

#include "common/vectors.h"

namespace vorn::test {

struct HashCase {
  std::string alg;
  Bytes msg;
  Bytes out;
  int line;
};

inline std::vector<HashCase> load_hash_cases() {
  std::vector<HashCase> cases;
  for (const LineCase& c : load_lines("hash_cross.txt")) {
    if (c.f.size() != 3) {
      ADD_FAILURE() << "hash_cross.txt:" << c.line << ": malformed";
      continue;
    }
    cases.push_back({c.f[0], c.bytes(1), c.bytes(2), c.line});
  }
  return cases;
}

}  // namespace vorn::test
