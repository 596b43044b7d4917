#pragma once
// Behaviour that belongs to a whole process is tested in child processes:
// this test binary again, filtered to one child test, with its environment
// set.
#include <string>
#include <vector>

namespace vorn::provtest {

// Runs this binary with `filter_pattern`, in this process's environment
// without any VORN_OID_* and VORN_TEST_* variable, plus `extra_env`
// ("NAME=value" each). Its exit status: 0 when the child test passed, -1
// when it could not run or did not exit.
int run_child(const std::vector<std::string>& extra_env, const char* filter_pattern);

}  // namespace vorn::provtest
