/*
 * Starts the running test executable again as a child process, waits for it and reduces its end to
 * one int. Environment and arguments are first gathered as owned strings, then exposed as
 * null-terminated pointer arrays, so the strings must outlive the spawn call.
 */
#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace vorn::provtest {

int run_child(const std::vector<std::string>& extra_env, const char* filter_pattern) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; e++)
    if (std::strncmp(*e, "VORN_OID_", 9) != 0 && std::strncmp(*e, "VORN_TEST_", 10) != 0)
      env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete, since a later insertion could reallocate
  // it and leave them dangling.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // The binary's real path: under user-mode emulation /proc/self/exe of a
  // new process would name the emulator, not this test.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  // readlink writes no terminator; the byte held back from its size leaves room for this one.
  self[n] = '\0';
  std::vector<std::string> args;
#ifdef VORN_TEST_EMULATOR
  {
    std::string emu = VORN_TEST_EMULATOR;
    // Runs of spaces yield no empty arguments, and there is no quoting, so a path containing a
    // space would be split.
    for (size_t pos = 0; pos < emu.size();) {
      size_t end = emu.find(' ', pos);
      if (end == std::string::npos) end = emu.size();
      if (end > pos) args.push_back(emu.substr(pos, end - pos));
      pos = end + 1;
    }
  }
#endif
  args.emplace_back(self);
  args.push_back(std::string("--gtest_filter=") + filter_pattern);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorn::provtest
