#pragma once
#include <vector>

#include "tools/speed.h"

namespace vorn::tools {

// Exit statuses of every command, for scripts.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the operation failed (or a signature did not verify)
constexpr int kExitUsage = 2;   // the command line was wrong

struct Command {
  const char* name;
  const char* help;  // one line, for the command list
  CommandFn run;
  // `vorn-pqc <name> --help`: the usage line(s) and what the command does;
  // the exit statuses are added by the tool.
  const char* usage = nullptr;
};

int cmd_info(int argc, char** argv);

// Commands that other tool files add (keys, sign, encapsulate ...).
std::vector<Command>& extra_commands();
struct CommandRegistrar {
  CommandRegistrar(const char* name, const char* help, CommandFn fn, const char* usage = nullptr) {
    extra_commands().push_back({name, help, fn, usage});
  }
};

// Reports a wrong command line of `command` on stderr with its usage line;
// returns kExitUsage.
int usage_error(const char* command, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Reports a failed operation on stderr ("vorn-pqc: <what>"); returns kExitFailed.
int failure(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "vorn-pqc: <path>: <reason>"; returns kExitFailed.
int file_failure(const char* path, const char* reason);

}  // namespace vorn::tools

#define VORN_TOOL_COMMAND(name, help, fn) \
  static ::vorn::tools::CommandRegistrar VORN_SPEED_CAT(vorn_cmd_reg_, __LINE__)(name, help, fn)
// The same with the text of `vorn-pqc <name> --help`.
#define VORN_TOOL_COMMAND_USAGE(name, help, usage, fn) \
  static ::vorn::tools::CommandRegistrar VORN_SPEED_CAT(vorn_cmd_reg_, __LINE__)(name, help, fn, usage)
