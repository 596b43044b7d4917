#pragma once
// Reader for tests/data/hash_cross.txt: one case per line, "ALG MSG OUT".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex.h"

namespace vorn::test {

struct HashCase {
  std::string alg;
  Bytes msg;
  Bytes out;
  int line;
};

inline std::vector<HashCase> load_hash_cases() {
  std::vector<HashCase> cases;
  const std::string path = std::string(VORN_TEST_DATA) + "/hash_cross.txt";
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return cases;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string alg, msg, out;
    if (!(f >> alg >> msg >> out)) {
      ADD_FAILURE() << path << ":" << n << ": malformed";
      continue;
    }
    cases.push_back({alg, msg == "-" ? Bytes{} : from_hex(msg), out == "-" ? Bytes{} : from_hex(out), n});
  }
  if (cases.empty()) ADD_FAILURE() << "no cases in " << path;
  return cases;
}

}  // namespace vorn::test
