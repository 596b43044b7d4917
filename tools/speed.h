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
};

std::vector<SpeedCommand>& speed_registry();

struct SpeedRegistrar {
  SpeedRegistrar(const char* name, const char* help, CommandFn fn) { speed_registry().push_back({name, help, fn}); }
};

// Directory of vornprovider.so beside the tool (build or install tree), or "".
std::string find_provider_dir();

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

}  // namespace vorn::tools

#define VORN_SPEED_CAT2(a, b) a##b
#define VORN_SPEED_CAT(a, b) VORN_SPEED_CAT2(a, b)
#define VORN_SPEED_COMMAND(name, help, fn) \
  static ::vorn::tools::SpeedRegistrar VORN_SPEED_CAT(vorn_speed_reg_, __LINE__)(name, help, fn)
