#pragma once
// Registry of `vorn-pqc speed <name>` benchmarks. Each benchmark file
// registers itself with VORN_SPEED_COMMAND; the tool lists and runs them.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn::tools {

using CommandFn = int (*)(int argc, char** argv);

struct SpeedCommand {
  const char* name;
  const char* help;
  CommandFn run;
  const char* options = nullptr;  // its own arguments, for `speed --help`
};

std::vector<SpeedCommand>& speed_registry();

struct SpeedRegistrar {
  SpeedRegistrar(const char* name, const char* help, CommandFn fn, const char* options = nullptr) {
    speed_registry().push_back({name, help, fn, options});
  }
};

// Runs fn repeatedly for about `seconds` and returns calls per second.
template <class Fn>
double ops_per_second(Fn&& fn, double seconds = 0.5) {
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  long n = 0;
  double elapsed = 0;
  do {
    fn();
    n++;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < seconds);
  return n / elapsed;
}

// ---- benchmark output ----
// Benchmarks hand their figures to speed_figure, which writes them as the
// chosen format: an aligned table (default), CSV or JSON (--format), so that
// figures can be kept and compared across machines.

enum class SpeedFormat { kTable, kCsv, kJson };

struct SpeedFigure {
  std::string algorithm;  // "ML-KEM-768", "SHAKE128"
  std::string operation;  // "encaps", "squeeze (Keccak layer)"
  const char* unit;       // "op/s", "MB/s"
  double vorn;            // our figure (0: not measured)
  double reference;       // OpenSSL's figure in the same run (0: not measured)
  double ratio = 0;       // vorn / reference unless given (0: computed)
};

// Starts the figures of one benchmark; `title` says what is measured.
void speed_begin(const char* benchmark, const char* title);
void speed_figure(const SpeedFigure& f);
// A line of commentary: on stdout beside a table, on stderr otherwise, so
// that CSV and JSON output stays machine-readable.
void speed_note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "measuring <algorithm> <operation>" on stderr while it runs, when stderr
// is a terminal (logs and test output stay clean).
void speed_progress(const std::string& algorithm, const char* operation, const char* side = nullptr);
// A figure that could not be taken: "vorn-pqc speed <benchmark>: <why>" on
// stderr, and kept for the JSON document's "failures". Returns 1, the
// benchmark's exit status; a run with failures must not look complete.
int speed_failure(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Called by the `speed` command around the benchmarks it runs.
void speed_run_begin(SpeedFormat format);
void speed_run_end();

}  // namespace vorn::tools

#define VORN_SPEED_CAT2(a, b) a##b
#define VORN_SPEED_CAT(a, b) VORN_SPEED_CAT2(a, b)
#define VORN_SPEED_COMMAND(name, help, fn) \
  static ::vorn::tools::SpeedRegistrar VORN_SPEED_CAT(vorn_speed_reg_, __LINE__)(name, help, fn)
#define VORN_SPEED_COMMAND_OPTIONS(name, help, options, fn) \
  static ::vorn::tools::SpeedRegistrar VORN_SPEED_CAT(vorn_speed_reg_, __LINE__)(name, help, fn, options)
