// vorn-pqc: command-line front end of libvorn-pqc.
#include <openssl/crypto.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"
#include "tools/speed.h"

namespace vorn::tools {

// Built on first use, so benchmarks can be added during static initialisation, whatever order the
// source files are initialised in.
std::vector<SpeedCommand>& speed_registry() {
  static std::vector<SpeedCommand> registry;
  return registry;
}

namespace {

constexpr const char* kExitStatus = "exit status: 0 success, 1 the operation failed, 2 usage error\n";

const char* const kSpeedUsage =
    "usage: vorn-pqc speed <benchmark>|all [benchmark options] [--format table|csv|json]\n"
    "\n"
    "Measures our implementations beside OpenSSL 3.5's in the same run and prints\n"
    "operations (or megabytes) per second and their ratio. --format csv or json\n"
    "writes the figures alone on stdout (JSON with the machine and the versions),\n"
    "for keeping and comparing; commentary then goes to stderr. While measuring,\n"
    "a progress line shows on stderr when it is a terminal.\n";

int cmd_speed(int argc, char** argv) {
  auto& reg = speed_registry();
  SpeedFormat format = SpeedFormat::kTable;
  // --format is the tool's; everything else goes to the benchmark.
  int n = 0;
  // Closes the gaps in argv in place. n never runs ahead of i, so no argument is overwritten
  // before it is read. "speed x --format csv -y" becomes "speed x -y" with n = 3. If --format is
  // repeated, the last one counts.
  for (int i = 0; i < argc; i++) {
    const char* value = nullptr;
    if (!std::strcmp(argv[i], "--format")) {
      if (i + 1 >= argc) return usage_error("speed", "--format needs a value");
      value = argv[++i];
    } else if (!std::strncmp(argv[i], "--format=", 9)) {
      value = argv[i] + 9;
    } else {
      argv[n++] = argv[i];
      continue;
    }
    if (!std::strcmp(value, "table")) format = SpeedFormat::kTable;
    else if (!std::strcmp(value, "csv")) format = SpeedFormat::kCsv;
    else if (!std::strcmp(value, "json")) format = SpeedFormat::kJson;
    else return usage_error("speed", "unknown format '%s' (table, csv or json)", value);
  }
  argc = n;
  if (argc < 2) return usage_error("speed", "which benchmark?");
  const bool all = std::strcmp(argv[1], "all") == 0;
  bool found = false;
  // The name is checked before speed_run_begin, so a mistyped benchmark starts no run.
  for (auto& c : reg) found |= all || std::strcmp(argv[1], c.name) == 0;
  if (!found) return usage_error("speed", "unknown benchmark '%s'", argv[1]);
  speed_run_begin(format);
  int rc = kExitOk;
  for (auto& c : reg) {
    if (all || std::strcmp(argv[1], c.name) == 0) {
      // The benchmark receives its own name as argv[0], or the word "all" when all of them run.
      const int r = c.run(argc - 1, argv + 1);
      if (r == kExitUsage) return r;
      // A failed benchmark does not stop the ones after it; the failure is remembered and decides
      // the exit status.
      if (r != kExitOk) rc = kExitFailed;
    }
  }
  speed_run_end();
  return rc;
}

void print_speed_help() {
  std::fputs(kSpeedUsage, stdout);
  std::printf("\nbenchmarks:\n");
  for (auto& c : speed_registry()) {
    std::printf("  %-10s %s\n", c.name, c.help);
    if (c.options != nullptr) std::printf("  %-10s options: %s\n", "", c.options);
  }
  std::printf("  %-10s every benchmark above, one after the other\n", "all");
}

const char* const kInfoUsage =
    "usage: vorn-pqc info\n"
    "\n"
    "Prints the library's version, the platform and the processor features it\n"
    "detects, for each algorithm family.\n";

const Command kCommands[] = {
    {"info", "print library and platform information", cmd_info, kInfoUsage},
    {"speed", "run benchmarks against OpenSSL (speed <name>|all)", cmd_speed, kSpeedUsage},
};

// The built-in table is searched first, so it wins over an added command of the same name. The
// pointer may lead into the registry's vector and holds only as long as nothing is added there.
// Null means the name is unknown.
const Command* find_command(const char* name) {
  for (auto& c : kCommands)
    if (!std::strcmp(name, c.name)) return &c;
  for (auto& c : extra_commands())
    if (!std::strcmp(name, c.name)) return &c;
  return nullptr;
}

void usage(FILE* out) {
  std::fprintf(out, "usage: vorn-pqc <command> [arguments]   (vorn-pqc <command> --help for each)\n"
                    "       vorn-pqc --version\n\ncommands:\n");
  for (auto& c : kCommands) std::fprintf(out, "  %-14s %s\n", c.name, c.help);
  for (auto& c : extra_commands()) std::fprintf(out, "  %-14s %s\n", c.name, c.help);
  std::fprintf(out, "\n%s", kExitStatus);
}

void command_help(const Command& c) {
  // speed is singled out because its help also lists the registered benchmarks, which no fixed
  // text could know. A command without a usage text falls back to its one-line help.
  if (!std::strcmp(c.name, "speed")) print_speed_help();
  else if (c.usage != nullptr) std::fputs(c.usage, stdout);
  else std::printf("usage: vorn-pqc %s ...\n\n%s\n", c.name, c.help);
  std::printf("\n%s", kExitStatus);
}

// The first line of a command's usage text.
std::string synopsis(const char* command) {
  const Command* c = find_command(command);
  // The general form also serves names that are in neither table, such as "help", which main
  // passes to usage_error.
  if (c == nullptr || c->usage == nullptr) return std::string("usage: vorn-pqc ") + command + " ...";
  const char* end = std::strchr(c->usage, '\n');
  return end ? std::string(c->usage, end) : std::string(c->usage);
}

bool is_help(const char* a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

}  // namespace

// Returns the exit status as well as printing, so a handler can end with "return
// usage_error(...)". fmt is a printf format; text from the user belongs in the arguments after it,
// never in fmt itself.
int usage_error(const char* command, const char* fmt, ...) {
  std::fprintf(stderr, "vorn-pqc %s: ", command);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "\n%s\n(vorn-pqc %s --help for more)\n", synopsis(command).c_str(), command);
  return kExitUsage;
}

// The counterpart for operations that failed although the command line was right: no synopsis, and
// kExitFailed as the result.
int failure(const char* fmt, ...) {
  std::fprintf(stderr, "vorn-pqc: ");
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  return kExitFailed;
}

// The path goes in through %s, so a percent sign in a file name is printed as it is.
int file_failure(const char* path, const char* reason) { return failure("%s: %s", path, reason); }

}  // namespace vorn::tools

int main(int argc, char** argv) {
  using namespace vorn::tools;
  // Running without a command is an error, so the overview goes to stderr with the usage status.
  // When help is asked for, the same text goes to stdout with status 0, where it can be piped.
  if (argc < 2) {
    usage(stderr);
    return kExitUsage;
  }
  if (is_help(argv[1])) {
    usage(stdout);
    return kExitOk;
  }
  if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
    std::printf("vorn-pqc %s (OpenSSL %s)\n", VORN_VERSION, OpenSSL_version(OPENSSL_VERSION_STRING));
    return kExitOk;
  }
  if (!std::strcmp(argv[1], "help")) {
    if (argc < 3) {
      usage(stdout);
      return kExitOk;
    }
    const Command* c = find_command(argv[2]);
    if (c == nullptr) return usage_error("help", "unknown command '%s'", argv[2]);
    command_help(*c);
    return kExitOk;
  }
  const Command* c = find_command(argv[1]);
  if (c == nullptr) {
    std::fprintf(stderr, "vorn-pqc: unknown command '%s' (vorn-pqc --help lists the commands)\n", argv[1]);
    return kExitUsage;
  }
  // Help is looked for among all arguments before the command runs, so handlers need no code for
  // it and "genkey -h" creates no file.
  for (int i = 2; i < argc; i++) {
    if (is_help(argv[i])) {
      command_help(*c);
      return kExitOk;
    }
  }
  // The command sees its own name as argv[0]. "vorn-pqc genkey ML-DSA-65 a.pem b.pem" has argc 5
  // here and 4 in cmd_genkey, which is what the handlers' checks count on.
  return c->run(argc - 1, argv + 1);
}
