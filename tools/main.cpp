// vorn-pqc: command-line front end of libvorn-pqc.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"
#include "tools/speed.h"

namespace vorn::tools {

std::vector<SpeedCommand>& speed_registry() {
  static std::vector<SpeedCommand> registry;
  return registry;
}

static int cmd_speed(int argc, char** argv) {
  auto& reg = speed_registry();
  if (argc < 2) {
    std::printf("usage: vorn-pqc speed <benchmark>|all\n");
    for (auto& c : reg) std::printf("  %-10s %s\n", c.name, c.help);
    return argc < 2 ? 1 : 0;
  }
  bool all = std::strcmp(argv[1], "all") == 0;
  bool found = false;
  int rc = 0;
  for (auto& c : reg) {
    if (all || std::strcmp(argv[1], c.name) == 0) {
      found = true;
      rc |= c.run(argc - 1, argv + 1);
    }
  }
  if (!found) {
    std::fprintf(stderr, "vorn-pqc: unknown benchmark '%s'\n", argv[1]);
    return 1;
  }
  return rc;
}

static const Command kCommands[] = {
    {"info", "print library and platform information", cmd_info},
    {"speed", "run benchmarks against OpenSSL (speed <name>|all)", cmd_speed},
};

static void usage() {
  std::printf("usage: vorn-pqc <command> [args]\n\ncommands:\n");
  for (auto& c : kCommands) std::printf("  %-10s %s\n", c.name, c.help);
  for (auto& c : extra_commands()) std::printf("  %-10s %s\n", c.name, c.help);
}

}  // namespace vorn::tools

int main(int argc, char** argv) {
  using namespace vorn::tools;
  if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
    usage();
    return argc < 2 ? 1 : 0;
  }
  for (auto& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  for (auto& c : extra_commands())
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "vorn-pqc: unknown command '%s'\n", argv[1]);
  usage();
  return 1;
}
