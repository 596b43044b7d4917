#pragma once
#include <vector>

#include "tools/speed.h"

namespace vorn::tools {

struct Command {
  const char* name;
  const char* help;
  CommandFn run;
};

int cmd_info(int argc, char** argv);

// Commands that other tool files add (keys, sign, encapsulate ...).
std::vector<Command>& extra_commands();
struct CommandRegistrar {
  CommandRegistrar(const char* name, const char* help, CommandFn fn) { extra_commands().push_back({name, help, fn}); }
};

}  // namespace vorn::tools

#define VORN_TOOL_COMMAND(name, help, fn) \
  static ::vorn::tools::CommandRegistrar VORN_SPEED_CAT(vorn_cmd_reg_, __LINE__)(name, help, fn)
