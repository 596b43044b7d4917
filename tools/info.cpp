#include <cstdio>

#include "tools/commands.h"
#include "vorn/platform.h"

namespace vorn::tools {

std::vector<Command>& extra_commands() {
  static std::vector<Command> registry;
  return registry;
}

int cmd_info(int, char**) {
  VORN_KEM_print_system_info();
  std::printf("\n");
  VORN_MLDSA_print_system_info();
  std::printf("\n");
  VORN_SLHDSA_print_system_info();
  mlk_cpu_print_info();
  return 0;
}

}  // namespace vorn::tools
