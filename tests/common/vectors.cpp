/*
 * Parses test vector files under VORN_TEST_DATA into cases that remember their line number.
 * load_vectors gathers key = value lines into one map per block, while load_lines splits each line
 * into words and load_kind_set peels the first two off its result. Bad files and lines are
 * recorded as gtest failures rather than thrown, so callers still get the cases that could be
 * read.
 */
#include "common/vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorn::test {

const std::string& VectorCase::str(const std::string& k) const {
  auto it = fields.find(k);
  if (it == fields.end()) throw std::out_of_range("vector field missing: " + k);
  return it->second;
}

std::string VectorCase::where() const {
  std::string s = "line " + std::to_string(line);
  if (has("tcId")) s += " tcId " + str("tcId");
  return s;
}

static std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<VectorCase> load_vectors(const std::string& name) {
  std::vector<VectorCase> cases;
  std::string path = std::string(VORN_TEST_DATA) + "/" + name;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open vector file " << path;
    return cases;
  }
  VectorCase cur;
  std::string line;
  int n = 0;
  // Skipping an empty map means several blank lines in a row add no extra case.
  auto flush = [&] {
    if (!cur.fields.empty()) cases.push_back(cur);
    cur = VectorCase{};
  };
  while (std::getline(in, line)) {
    n++;
    std::string t = trim(line);
    if (t.empty()) {
      flush();
      continue;
    }
    if (t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      ADD_FAILURE() << path << ":" << n << ": not a key = value line";
      continue;
    }
    // The number is taken at the first key, so comments ahead of a block do not shift it.
    if (cur.fields.empty()) cur.line = n;
    // Only the first '=' splits, so "a = b=c" gives the value "b=c"; a key repeated within a block
    // keeps its last value.
    cur.fields[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
  }
  // The last block may end at end of file with no blank line after it.
  flush();
  if (cases.empty()) ADD_FAILURE() << "no cases in " << path;
  return cases;
}

std::vector<LineCase> load_lines(const std::string& name) {
  std::vector<LineCase> cases;
  const std::string path = std::string(VORN_TEST_DATA) + "/" + name;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open vector file " << path;
    return cases;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (trim(line).empty() || line[0] == '#') continue;
    std::istringstream words(line);
    LineCase c;
    c.line = n;
    for (std::string w; words >> w;) c.f.push_back(w);
    cases.push_back(std::move(c));
  }
  if (cases.empty()) ADD_FAILURE() << "no cases in " << path;
  return cases;
}

std::vector<KindSetCase> load_kind_set(const std::string& name) {
  std::vector<KindSetCase> out;
  for (LineCase& c : load_lines(name)) {
    // Two words are the minimum that keeps begin() + 2 in range; exactly two leave f empty.
    if (c.f.size() < 2) {
      ADD_FAILURE() << name << ":" << c.line << ": no kind and set";
      continue;
    }
    out.push_back({c.f[0], c.f[1], std::vector<std::string>(c.f.begin() + 2, c.f.end()), c.line});
  }
  return out;
}

}  // namespace vorn::test
