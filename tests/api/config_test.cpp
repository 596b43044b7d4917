// Configuration records and files of the three families: defaults, the
// reader's rules, save/load round trips, atomic saving, validate and apply.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/config_file.h"
#include "api/config_internal.h"
#include "common/hex.h"
#include "vorn/config.h"

namespace {

// ---- the three families as test parameters ----

template <class C>
using Flag = int32_t C::*;

// Adapter that gives the typed tests one set of names for a family's C functions, record fields
// and expected file text. Tests take it as TypeParam and branch on its constants where families
// differ. A new family needs the same members, and the first entry of flags() must be an enable
// flag that defaults to 1, because ReaderRules drives its cases through that entry.
struct KemFamily {
  using Cfg = VORN_KEM_CONFIG;
  static Cfg* make() { return VORN_KEM_config_default(); }
  static Cfg* load(const char* p) { return VORN_KEM_config_load(p); }
  static int save(const Cfg* c, const char* p) { return VORN_KEM_config_save(c, p); }
  static void release(Cfg* c) { VORN_KEM_config_free(c); }
  static int validate(const Cfg* c) { return VORN_KEM_config_validate(c); }
  static int apply(const Cfg* c) { return VORN_KEM_config_apply(c); }
  static bool active(Cfg* out) { return vorn::api::config::kem_active_config(out); }
  static constexpr bool kKeepsActive = true;
  // Tells the round-trip test whether log_file is written to the file. Where it is false, a loaded
  // record must carry the default log name instead.
  static constexpr bool kLogKey = false;
  // Number of characters the reader is expected to take from a line at once. ReaderRules builds
  // its overlong lines from this, so it has to follow the reader's buffer size.
  static constexpr size_t kLineCap = 255;
  static std::vector<std::pair<const char*, Flag<Cfg>>> flags() {
    return {{"enable_512", &Cfg::enable_512}, {"enable_768", &Cfg::enable_768}, {"enable_1024", &Cfg::enable_1024},
            {"use_avx2", &Cfg::use_avx2},     {"use_neon", &Cfg::use_neon}};
  }
  static std::vector<Flag<Cfg>> levels() { return {&Cfg::enable_512, &Cfg::enable_768, &Cfg::enable_1024}; }
  // Compared byte for byte with a saved default record, so a change in spacing, order or comments
  // of the writer must be repeated here.
  static std::string golden_defaults() {
    return "# ML-KEM Configuration File\n# Auto-generated\n\n[security_levels]\nenable_512 = true\n"
           "enable_768 = true\nenable_1024 = true\n\n[optimizations]\nuse_avx2 = true\nuse_neon = true\n";
  }
  static void check_defaults(const Cfg& c) {
    // With flags that are 0 or 1, a sum of 5 means that all five are on.
    EXPECT_EQ(c.enable_512 + c.enable_768 + c.enable_1024 + c.use_avx2 + c.use_neon, 5);
    EXPECT_STREQ(c.log_file, "mlkem.log");
  }
};

struct MldsaFamily {
  using Cfg = VORN_MLDSA_CONFIG;
  static Cfg* make() { return VORN_MLDSA_config_default(); }
  static Cfg* load(const char* p) { return VORN_MLDSA_config_load(p); }
  static int save(const Cfg* c, const char* p) { return VORN_MLDSA_config_save(c, p); }
  static void release(Cfg* c) { VORN_MLDSA_config_free(c); }
  static int validate(const Cfg* c) { return VORN_MLDSA_config_validate(c); }
  static int apply(const Cfg* c) { return VORN_MLDSA_config_apply(c); }
  static bool active(Cfg* out) { return vorn::api::config::mldsa_active_config(out); }
  static constexpr bool kKeepsActive = true;
  static constexpr bool kLogKey = false;
  static constexpr size_t kLineCap = 255;
  static std::vector<std::pair<const char*, Flag<Cfg>>> flags() {
    return {{"enable_44", &Cfg::enable_44},         {"enable_65", &Cfg::enable_65},
            {"enable_87", &Cfg::enable_87},         {"use_avx2", &Cfg::use_avx2},
            {"use_neon", &Cfg::use_neon},           {"deterministic", &Cfg::deterministic},
            {"enable_context", &Cfg::enable_context}};
  }
  // enable_context is left out despite its prefix, because it does not select a parameter set;
  // ValidateAndApply checks that it alone is not enough.
  static std::vector<Flag<Cfg>> levels() { return {&Cfg::enable_44, &Cfg::enable_65, &Cfg::enable_87}; }
  static std::string golden_defaults() {
    return "# ML-DSA Configuration File\n# Auto-generated\n\n[security_levels]\nenable_44 = true\n"
           "enable_65 = true\nenable_87 = true\n\n[optimizations]\nuse_avx2 = true\nuse_neon = true\n\n"
           "[algorithm]\ndeterministic = false\nenable_context = true\n";
  }
  static void check_defaults(const Cfg& c) {
    EXPECT_EQ(c.enable_44 + c.enable_65 + c.enable_87 + c.use_avx2 + c.use_neon, 5);
    EXPECT_EQ(c.deterministic, 0);
    EXPECT_EQ(c.enable_context, 1);
    EXPECT_STREQ(c.log_file, "/var/log/mldsa/mldsa.log");
  }
};

struct SlhdsaFamily {
  using Cfg = VORN_SLHDSA_CONFIG;
  static Cfg* make() { return VORN_SLHDSA_config_default(); }
  static Cfg* load(const char* p) { return VORN_SLHDSA_config_load(p); }
  static int save(const Cfg* c, const char* p) { return VORN_SLHDSA_config_save(c, p); }
  static void release(Cfg* c) { VORN_SLHDSA_config_free(c); }
  static int validate(const Cfg* c) { return VORN_SLHDSA_config_validate(c); }
  static int apply(const Cfg* c) { return VORN_SLHDSA_config_apply(c); }
  static bool active(Cfg*) { return false; }
  // Sends ValidateAndApply into the branch that checks only return codes, since there is no stored
  // record to compare with.
  static constexpr bool kKeepsActive = false;
  static constexpr bool kLogKey = true;
  static constexpr size_t kLineCap = 511;
  // verbose is listed with the booleans although it holds an integer. The tests that set or check
  // particular values of it treat it separately.
  static std::vector<std::pair<const char*, Flag<Cfg>>> flags() {
    return {{"enable_sha2_128s", &Cfg::enable_sha2_128s},   {"enable_sha2_128f", &Cfg::enable_sha2_128f},
            {"enable_sha2_192s", &Cfg::enable_sha2_192s},   {"enable_sha2_192f", &Cfg::enable_sha2_192f},
            {"enable_sha2_256s", &Cfg::enable_sha2_256s},   {"enable_sha2_256f", &Cfg::enable_sha2_256f},
            {"enable_shake_128s", &Cfg::enable_shake_128s}, {"enable_shake_128f", &Cfg::enable_shake_128f},
            {"enable_shake_192s", &Cfg::enable_shake_192s}, {"enable_shake_192f", &Cfg::enable_shake_192f},
            {"enable_shake_256s", &Cfg::enable_shake_256s}, {"enable_shake_256f", &Cfg::enable_shake_256f},
            {"use_avx2", &Cfg::use_avx2},                   {"use_neon", &Cfg::use_neon},
            {"secure_memory", &Cfg::secure_memory},         {"verbose", &Cfg::verbose}};
  }
  // Selects the parameter sets by name prefix, 7 being the length of "enable_". That picks the
  // twelve hash and size combinations and leaves out use_avx2, use_neon, secure_memory and
  // verbose.
  static std::vector<Flag<Cfg>> levels() {
    std::vector<Flag<Cfg>> v;
    for (auto& f : flags())
      if (std::strncmp(f.first, "enable_", 7) == 0) v.push_back(f.second);
    return v;
  }
  static std::string golden_defaults() {
    std::string s =
        "; VORN SLH-DSA Configuration File\n; Auto-generated by VORN_SLHDSA_config_save\n\n[general]\n"
        "verbose = 0\nlog_file = \n\n[parameter_sets]\n";
    // The nesting gives the order of lines in the file: all sha2 sets before the shake sets, and
    // within each size the s variant before the f variant.
    for (const char* h : {"sha2", "shake"})
      for (const char* v : {"128s", "128f", "192s", "192f", "256s", "256f"})
        s += std::string("enable_") + h + "_" + v + " = true\n";
    return s + "\n[performance]\nuse_avx2 = true\nuse_neon = true\n\n[security]\nsecure_memory = true\n";
  }
  static void check_defaults(const Cfg& c) {
    // strcmp returns nonzero for every name except verbose, so each other flag is expected to be 1
    // and verbose 0.
    for (auto& f : flags()) EXPECT_EQ(c.*f.second, std::strcmp(f.first, "verbose") ? 1 : 0) << f.first;
    EXPECT_STREQ(c.log_file, "");
  }
};

// ---- helpers ----

class TempDir {
 public:
  // mkdtemp replaces the X characters in place, so the template has to be a writable array and not
  // a string literal.
  TempDir() {
    char tmpl[] = "/tmp/vorn-cfg-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  // Write permission is restored first because a test may end while the directory is still
  // read-only, and unlinking needs it. Removal is not recursive, so tests may create files, links
  // and FIFOs here but no subdirectories.
  ~TempDir() {
    ::chmod(path_.c_str(), 0700);
    for (auto& e : entries()) ::unlink((path_ + "/" + e).c_str());
    ::rmdir(path_.c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // Names come in whatever order readdir gives, so a test that expects more than one has to sort
  // them. Hidden names are included, which lets leftover temporary files show up.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
      ::closedir(d);
    }
    return out;
  }

 private:
  std::string path_;
};

// The stream is closed on return, so the text has reached the file before a test loads it. Zero
// bytes in the string are written like any others.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Frees the record at the end of the scope, also when an ASSERT leaves the test early. A copy
// would free the same record twice, so load_text returns it as a temporary that is constructed
// directly in the caller.
template <class F>
struct Owned {
  typename F::Cfg* p;
  explicit Owned(typename F::Cfg* q) : p(q) {}
  ~Owned() { F::release(p); }
  typename F::Cfg* operator->() const { return p; }
  typename F::Cfg& operator*() const { return *p; }
};

template <class F>
class ConfigFamily : public ::testing::Test {};
using Families = ::testing::Types<KemFamily, MldsaFamily, SlhdsaFamily>;
// Supplies the readable suffix of the typed tests' names, so that a failure shows KEM, MLDSA or
// SLHDSA in place of an index.
class FamilyNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, KemFamily>) return "KEM";
    if (std::is_same_v<T, MldsaFamily>) return "MLDSA";
    return "SLHDSA";
  }
};
TYPED_TEST_SUITE(ConfigFamily, Families, FamilyNames);

// Loads `text` written to a file and returns the record.
template <class F>
Owned<F> load_text(const TempDir& dir, const std::string& text) {
  // Each call reuses this name and overwrites the earlier text, so one directory can serve a whole
  // table of cases.
  std::string path = dir.file("in.conf");
  write_file(path, text);
  return Owned<F>(F::load(path.c_str()));
}

TYPED_TEST(ConfigFamily, DefaultsAndTheirFile) {
  using F = TypeParam;
  Owned<F> d(F::make());
  ASSERT_NE(d.p, nullptr);
  F::check_defaults(*d);
  EXPECT_EQ(F::validate(d.p), 0);

  TempDir dir;
  std::string path = dir.file("saved.conf");
  ASSERT_EQ(F::save(d.p, path.c_str()), 0);
  EXPECT_EQ(read_file(path), F::golden_defaults());

  // NULL path and a missing file give the defaults, never NULL.
  for (const char* p : {static_cast<const char*>(nullptr), "/nonexistent/dir/vorn.conf"}) {
    Owned<F> l(F::load(p));
    ASSERT_NE(l.p, nullptr);
    // Compares the entire record, including the bytes behind the end of log_file, so both ways of
    // making defaults must fill the memory identically.
    EXPECT_EQ(std::memcmp(l.p, d.p, sizeof *d.p), 0);
  }
}

TEST(ConfigMldsa, DefaultConfigIsTheConstantRecord) {
  const VORN_MLDSA_CONFIG* c = mldsa_get_default_config();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, mldsa_get_default_config());
  VORN_MLDSA_CONFIG* d = VORN_MLDSA_config_default();
  ASSERT_NE(d, nullptr);
  // The default function must hand out a separate object, since the caller may change it and has
  // to free it, while the constant record is shared.
  EXPECT_NE(static_cast<const void*>(d), static_cast<const void*>(c));
  EXPECT_EQ(std::memcmp(c, d, sizeof *d), 0);
  VORN_MLDSA_config_free(d);
  VORN_MLDSA_config_free(nullptr);  // ignored
}

TYPED_TEST(ConfigFamily, SaveThenLoadReproducesEveryKeyedField) {
  using F = TypeParam;
  TempDir dir;
  std::string path = dir.file("rt.conf");
  auto flags = F::flags();
  // Log names repeat every 4 seeds and verbose values every 6, so 24 seeds run through their 12
  // joint combinations twice. The seed also fixes the random flags, which makes a failure
  // repeatable.
  for (uint64_t seed = 1; seed <= 24; seed++) {
    SCOPED_TRACE(seed);
    Owned<F> c(F::make());
    auto r = vorn::test::random_bytes(flags.size() + 64, seed);
    for (size_t i = 0; i < flags.size(); i++) (*c).*flags[i].second = r[i] & 1;
    if constexpr (F::kLogKey) {
      // Empty, ordinary, with inner blanks, and at the 255-character limit.
      std::string name = seed % 4 == 0   ? ""
                         : seed % 4 == 1 ? "/var/log/vorn slh.log"
                         : seed % 4 == 2 ? std::string(255, 'L')
                                         : "x=y;#[z]";
      std::snprintf(c->log_file, sizeof c->log_file, "%s", name.c_str());
    }
    if constexpr (std::is_same_v<F, SlhdsaFamily>) {
      // verbose is an integer in the file: every value comes back.
      const int32_t verbose[] = {0, 1, 2, -7, INT32_MAX, INT32_MIN};
      c->verbose = verbose[seed % 6];
    }
    // The same path is used for each seed, so from the second round on this also tests replacing
    // an existing file with different contents.
    ASSERT_EQ(F::save(c.p, path.c_str()), 0);
    Owned<F> back(F::load(path.c_str()));
    ASSERT_NE(back.p, nullptr);
    for (auto& f : flags) EXPECT_EQ((*back).*f.second, (*c).*f.second) << f.first;
    if constexpr (std::is_same_v<F, SlhdsaFamily>) {
      EXPECT_EQ(back->verbose, c->verbose);
    }
    if constexpr (F::kLogKey) {
      EXPECT_STREQ(back->log_file, c->log_file);
    } else {
      Owned<F> d(F::make());
      EXPECT_STREQ(back->log_file, d->log_file);  // not part of the file
    }
  }
}

// Each case sets the family's first enable flag (default 1) through a file.
struct ParseCase {
  const char* name;
  std::string text;  // "%K" stands for the key
  // As the flag defaults to 1, a 0 shows that the line was read, while a 1 means either that it
  // was ignored or that a true value was accepted.
  int32_t expect;
};

// The search restarts from the beginning after each replacement and ends because the keys contain
// no percent sign. Working on std::string keeps embedded zero bytes, which the NUL case needs.
std::string with_key(std::string t, const std::string& key) {
  std::string upper = key;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (size_t p; (p = t.find("%K")) != std::string::npos;) t.replace(p, 2, key);
  for (size_t p; (p = t.find("%U")) != std::string::npos;) t.replace(p, 2, upper);
  return t;
}

TYPED_TEST(ConfigFamily, ReaderRules) {
  using F = TypeParam;
  const std::string key = F::flags()[0].first;
  const size_t cap = F::kLineCap;
  // The long-line cases are sized to split exactly at the buffer. With cap = 255, "#" and 254
  // characters fill it, and so do "x = " and 251 characters, so the setting that follows would
  // start a fresh read if the rest were not skipped. The NUL case passes explicit lengths, 12 and
  // 11, because a plain literal would end at the zero.
  const std::vector<ParseCase> cases = {
      {"spaced", "%K = false\n", 0},
      {"tight", "%K=false\n", 0},
      {"tabs and CRLF", " \t%K\t=\tfalse \t\r\n", 0},
      {"capital False is false", "%K = False\n", 0},
      {"one is true", "%K = false\n%K = 1\n", 1},
      {"TRUE is not true", "%K = TRUE\n", 0},
      {"yes is not true", "%K = yes\n", 0},
      {"blank value is false", "%K =   \t \n", 0},
      {"no final newline", "%K = false", 0},
      {"hash comment", "# %K = false\n", 1},
      {"semicolon comment", "; %K = false\n", 1},
      {"indented hash is a key that matches nothing", "   # %K = false\n", 1},
      {"section header line", "[%K = false]\n", 1},
      {"any section", "[whatever]\n%K = false\n", 0},
      {"no section", "\n\n%K = false\n", 0},
      {"key is case-sensitive", "%K_X = false\nX%K = false\n", 1},
      {"upper-case key", "%U = false\n", 1},
      {"line without equals", "%K false\n", 1},
      {"last occurrence wins", "%K = true\n%K = false\n", 0},
      {"last occurrence wins (2)", "%K = false\n%K = true\n", 1},
      {"value keeps text after it", "%K = true # comment\n", 0},
      {"equals inside value", "%K = true=1\n", 0},
      // A line longer than the reader's buffer: what fits is read...
      {"long line, value within the buffer", "%K = false" + std::string(cap, ' ') + "\n", 0},
      // ...and the rest of the line is not read as a line of its own.
      {"tail of a long comment", "#" + std::string(cap - 1, 'c') + "%K = false\n", 1},
      {"tail of a long line", "x = " + std::string(cap - 4, 'v') + "%K = false\n", 1},
      {"line after a long line", "#" + std::string(3 * cap, 'c') + "\n%K = false\n", 0},
      {"NUL bytes", std::string("%K = f\0alse\n", 12) + std::string("%K\0 = true\n", 11), 0},
  };
  TempDir dir;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<F> cfg = load_text<F>(dir, with_key(c.text, key));
    ASSERT_NE(cfg.p, nullptr);
    EXPECT_EQ((*cfg).*F::flags()[0].second, c.expect);
  }
}

TEST(ConfigSlhdsa, LogFileRules) {
  TempDir dir;
  // The lengths surround the limits: 255 is the longest value accepted and 256 the first one
  // refused. A value of 600 makes the line itself longer than the 511 characters read at once, and
  // the earlier value must survive that as well.
  std::string v255(255, 'a'), v256(256, 'b'), v300(300, 'c'), v600(600, 'd');
  const std::pair<std::string, std::string> cases[] = {
      {"log_file = /tmp/slh.log\n", "/tmp/slh.log"},
      {"log_file =   /tmp/a b.log \t\r\n", "/tmp/a b.log"},
      {"log_file = \n", ""},  // empty: not a newline
      {"log_file =  \t \n", ""},
      {"log_file = keep\nlog_file = \n", "keep"},  // an empty value leaves the field as it is
      {"log_file = one\nlog_file = two\n", "two"},
      {"log_file = " + v255 + "\n", v255},
      {"log_file = " + v256 + "\n", ""},  // too long: ignored
      {"log_file = " + v300 + "\n", ""},
      {"log_file = ok\nlog_file = " + v600 + "\nverbose = true\n", "ok"},
  };
  for (auto& [text, want] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    Owned<SlhdsaFamily> c = load_text<SlhdsaFamily>(dir, text);
    ASSERT_NE(c.p, nullptr);
    EXPECT_EQ(std::string(c->log_file), want);
  }
  // Both settings are the opposite of their defaults, 0 for verbose and 1 for secure_memory, so
  // the checks can pass only if the lines were read.
  Owned<SlhdsaFamily> c = load_text<SlhdsaFamily>(dir, "verbose = 1\nsecure_memory = 0\n");
  EXPECT_EQ(c->verbose, 1);
  EXPECT_EQ(c->secure_memory, 0);
}

TYPED_TEST(ConfigFamily, UnreadableInputGivesDefaults) {
  using F = TypeParam;
  Owned<F> d(F::make());
  TempDir dir;
  // Comparing whole records also catches a load that applied some settings before it gave up.
  auto expect_defaults = [&](const char* path) {
    SCOPED_TRACE(path);
    Owned<F> c(F::load(path));
    ASSERT_NE(c.p, nullptr);
    EXPECT_EQ(std::memcmp(c.p, d.p, sizeof *d.p), 0);
  };
  expect_defaults(dir.path().c_str());  // a directory
  expect_defaults("/dev/zero");          // endless input: the size cap ends it
  if (geteuid() != 0) {                  // root reads anything
    std::string locked = dir.file("locked.conf");
    // Names the first flag of each family, so for each of them the record would differ from the
    // defaults if the file were read after all.
    write_file(locked, "enable_512 = false\nenable_44 = false\nenable_sha2_128s = false\n");
    ::chmod(locked.c_str(), 0);
    expect_defaults(locked.c_str());
  }

  // Random bytes: any record, but never a crash, and booleans stay 0 or 1.
  std::string path = dir.file("random.conf");
  for (uint64_t seed = 100; seed < 140; seed++) {
    // Sizes run from 3764 bytes at seed 100 to 5207 at seed 139, many times the line buffer, and
    // the fixed seeds make a failure repeatable.
    auto bytes = vorn::test::random_bytes(64 + seed * 37, seed);
    // Sprinkle separators so that some pieces look like lines and pairs.
    for (size_t i = 0; i < bytes.size(); i += 7 + seed % 13) bytes[i] = (i & 1) ? '\n' : '=';
    write_file(path, std::string(bytes.begin(), bytes.end()));
    Owned<F> c(F::load(path.c_str()));
    ASSERT_NE(c.p, nullptr);
    for (auto& f : F::flags()) EXPECT_TRUE((*c).*f.second == 0 || (*c).*f.second == 1);
    // strnlen returns the full array size when it finds no zero, so a smaller result proves that
    // the name is terminated inside the field.
    EXPECT_LT(strnlen(c->log_file, sizeof c->log_file), sizeof c->log_file);
  }
}

TYPED_TEST(ConfigFamily, ValidateAndApply) {
  using F = TypeParam;
  EXPECT_EQ(F::validate(nullptr), -3);
  Owned<F> good(F::make());
  Owned<F> none(F::make());
  // Only the parameter sets are cleared; the other settings keep their defaults, which shows that
  // they do not influence the result.
  for (auto l : F::levels()) (*none).*l = 0;
  EXPECT_EQ(F::validate(none.p), -2);
  for (auto l : F::levels()) {
    (*none).*l = 1;  // any single enabled set is enough
    EXPECT_EQ(F::validate(none.p), 0);
    (*none).*l = 0;
  }
  if constexpr (std::is_same_v<F, MldsaFamily>) {
    none->enable_context = 1;  // not a parameter set
    EXPECT_EQ(F::validate(none.p), -2);
  }

  if constexpr (F::kKeepsActive) {
    // Makes the record differ from the defaults, so the comparison below can tell the applied
    // record from a default one.
    good->use_neon = 0;
    ASSERT_EQ(F::apply(good.p), 0);
    typename F::Cfg act{}, now{};
    ASSERT_TRUE(F::active(&act));
    EXPECT_EQ(std::memcmp(&act, good.p, sizeof *good.p), 0);
    good->use_neon = 1;  // the copy does not follow the caller's record
    ASSERT_TRUE(F::active(&now));
    EXPECT_EQ(now.use_neon, 0);

    // The loop above switched each set off again, so this record is once more one that validate
    // refuses.
    EXPECT_EQ(F::apply(none.p), -2);
    // For these families apply answers null with -2, although validate answers it with -3.
    EXPECT_EQ(F::apply(nullptr), -2);
    ASSERT_TRUE(F::active(&now));  // the previous active record stays
    EXPECT_EQ(std::memcmp(&now, &act, sizeof act), 0);
  } else {
    EXPECT_EQ(F::apply(nullptr), -3);
    EXPECT_EQ(F::apply(good.p), 0);
    EXPECT_EQ(F::apply(none.p), 0);  // keeps no active record; nothing to refuse
  }
}

// ---- saving ----

// Makes writes beyond `limit` bytes fail with EFBIG while alive (works for
// root too, unlike permissions).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit is
    // lowered; write then returns an error instead.
    prev_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  // Undoes the steps in reverse, so the signal regains its old handling only after the small limit
  // is gone.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, prev_);
  }

 private:
  rlimit old_;
  void (*prev_)(int);
};

TYPED_TEST(ConfigFamily, FailedSaveLeavesNoPartialFile) {
  using F = TypeParam;
  Owned<F> c(F::make());
  TempDir dir;
  std::string path = dir.file("app.conf");

  EXPECT_EQ(F::save(nullptr, path.c_str()), -3);
  EXPECT_EQ(F::save(c.p, nullptr), -3);
  EXPECT_EQ(F::save(c.p, "/nonexistent-dir/x.conf"), -10);
  EXPECT_EQ(F::save(c.p, dir.path().c_str()), -10);  // the target is a directory
  EXPECT_EQ(F::save(c.p, "/dev/full"), -10);          // not a regular file
  EXPECT_EQ(F::save(c.p, "/dev/null"), -10);          // nor this
  // None of the refused saves may leave anything behind, including the one whose target was this
  // directory itself.
  EXPECT_TRUE(dir.entries().empty());

  // A write that fails part-way leaves the previous file as it was.
  write_file(path, "previous contents\n");
  {
    // 16 bytes are fewer than the first line of any family's file, so the write breaks off early.
    // The inner block lifts the limit before the later writes.
    FileSizeLimit limit(16);
    EXPECT_EQ(F::save(c.p, path.c_str()), -10);
  }
  EXPECT_EQ(read_file(path), "previous contents\n");
  // Besides the old contents, the single name shows that the unfinished temporary file was
  // removed.
  ASSERT_EQ(dir.entries(), std::vector<std::string>{"app.conf"});

  // Success replaces the file and keeps its permissions.
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(F::save(c.p, path.c_str()), 0);
  EXPECT_EQ(read_file(path), F::golden_defaults());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions together with the set-id and
  // sticky bits. 0640 is neither the temporary file's 0600 nor the usual 0644, so it must come
  // from the replaced file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"app.conf"});

  // Through a symbolic link the target is replaced and the link stays.
  std::string link = dir.file("link.conf");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  // The target already holds the expected text from the previous save, so it is reset first;
  // otherwise the comparison would pass without a write.
  write_file(path, "old\n");
  ASSERT_EQ(F::save(c.p, link.c_str()), 0);
  struct stat lst;
  // lstat looks at the link itself, where stat would follow it and report the regular file.
  ASSERT_EQ(::lstat(link.c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(read_file(path), F::golden_defaults());
  ::unlink(link.c_str());

  // Mode 0500 allows listing but not creating names, so a save cannot place a new file here. Root
  // passes such checks, hence the condition.
  if (geteuid() != 0) {  // a read-only folder stops everyone but root
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_EQ(F::save(c.p, dir.file("other.conf").c_str()), -10);
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"app.conf"});
  }
}

// Only regular files are read or replaced, without waiting on anything:
// a FIFO (no writer, no reader) as source or target, a device and a link to
// nothing are refused and left as they were. Names up to NAME_MAX work, and
// a new file gets the mode creating it directly would give.
TYPED_TEST(ConfigFamily, SaveAndLoadTouchOnlyRegularFiles) {
  using F = TypeParam;
  Owned<F> c(F::make());
  Owned<F> d(F::make());
  TempDir dir;
  alarm(20);  // a save or load that blocks fails the test instead of hanging it

  const std::string fifo = dir.file("fifo.conf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(F::save(c.p, fifo.c_str()), -10);
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so the load has
  // to return the defaults without waiting.
  Owned<F> from_fifo(F::load(fifo.c_str()));
  ASSERT_NE(from_fifo.p, nullptr);
  EXPECT_EQ(std::memcmp(from_fifo.p, d.p, sizeof *d.p), 0);
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  const std::string dangling = dir.file("dangling.conf"), missing = dir.file("missing.conf");
  ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);
  EXPECT_EQ(F::save(c.p, dangling.c_str()), -10);
  ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Shows that the save did not create the link's target.
  EXPECT_NE(::access(missing.c_str(), F_OK), 0);
  alarm(0);

  // 254 and 255 characters: the temporary name must not grow past NAME_MAX.
  for (size_t n : {254, 255}) {
    const std::string longname = dir.file(std::string(n, 'c'));
    ASSERT_EQ(F::save(c.p, longname.c_str()), 0) << n;
    EXPECT_EQ(read_file(longname), F::golden_defaults());
    ::unlink(longname.c_str());
  }

  // The two masks give 0666 and 0600. The first shows that a new file does not keep the private
  // mode of its temporary, the second that the process umask is respected.
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    const mode_t old = ::umask(mask);
    const std::string fresh = dir.file("fresh.conf");
    ASSERT_EQ(F::save(c.p, fresh.c_str()), 0);
    ::umask(old);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    ::unlink(fresh.c_str());
  }
  // Regular files were unlinked as the test went on, so only the two refused targets may remain;
  // any third name would be a leftover temporary. Sorting makes the comparison independent of
  // directory order.
  std::vector<std::string> left = dir.entries();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling.conf", "fifo.conf"}));
}

// The temporary file is created private, whatever the umask: the contents
// being saved are never readable by others before the final mode is set.
TEST(ConfigSave, TemporaryFileIsPrivateFromTheStart) {
  TempDir dir;
  // A umask of 0 removes no permission bits, so the 0600 checked below must come from the mode
  // used at creation.
  const mode_t old = ::umask(0);
  char name[PATH_MAX];
  const int fd = vorn::api::config::open_temp_beside(dir.path().c_str(), name, sizeof name);
  ::umask(old);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // rfind with position 0 tests for a prefix. The temporary file has to be in the target's own
  // directory because rename does not work across file systems.
  EXPECT_EQ(std::string(name).rfind(dir.path() + "/", 0), 0u);
  // Subtracts the directory and the slash to get the bare name's length. A short bound independent
  // of the target's name is what lets targets of 255 characters be saved.
  EXPECT_LE(std::strlen(name) - dir.path().size() - 1, 24u);
  ::close(fd);
  ::unlink(name);
}

TEST(ConfigSlhdsa, LogFileThatWouldNotLoadBackIsNotSaved) {
  TempDir dir;
  std::string path = dir.file("slh.conf");
  Owned<SlhdsaFamily> c(VORN_SLHDSA_config_default());
  // A newline would let the text add lines of its own to the file.
  for (const char* bad : {"a.log\nenable_sha2_128s = false", "a.log\r", " lead", "trail\t"}) {
    // Each of these would come back changed: a newline ends the value early, and the reader trims
    // blanks and carriage returns at the ends.
    std::snprintf(c->log_file, sizeof c->log_file, "%s", bad);
    EXPECT_EQ(VORN_SLHDSA_config_save(c.p, path.c_str()), -2) << bad;
  }
  // Fills the whole field, so save must look for the terminator within the array's size and refuse
  // when there is none.
  std::memset(c->log_file, 'x', sizeof c->log_file);  // no terminating zero
  EXPECT_EQ(VORN_SLHDSA_config_save(c.p, path.c_str()), -2);
  // The refusals come before any file is created, so not even a temporary one is left.
  EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
