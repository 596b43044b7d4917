/*
 * Holds the registry that command registrations fill and runs the command that prints system and
 * processor information for the three algorithm families.
 */
#include <cstdio>

#include "hash/keccak_x4.h"
#include "tools/commands.h"
#include "vorn/platform.h"

namespace vorn::tools {

// Built on first call, because registrars in other files run during static initialization, whose
// order across files is not fixed.
std::vector<Command>& extra_commands() {
  static std::vector<Command> registry;
  return registry;
}

int cmd_info(int argc, char** argv) {
  if (argc > 1) {
    return argv[1][0] == '-' ? usage_error("info", "unknown option '%s'", argv[1])
                             : usage_error("info", "takes no arguments ('%s')", argv[1]);
  }
  VORN_KEM_print_system_info();
  std::printf("\n");
  VORN_MLDSA_print_system_info();
  std::printf("\n");
  VORN_SLHDSA_print_system_info();
  mlk_cpu_print_info();
  std::printf("ML-DSA: ");  // the family prints its own line
  mld_cpu_print_info();
  std::printf("Four-way Keccak copy: %s\n", hash::keccak_f1600_x4_copy());
  return 0;
}

}  // namespace vorn::tools
