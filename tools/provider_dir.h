#pragma once
#include <string>

namespace vorn::tools {

// The directory holding vornprovider.so: `given` when not empty, else
// $OPENSSL_MODULES when it holds the module, else the module beside the
// tool (the build tree's provider/ or the install tree's ossl-modules).
// Empty when there is none; `tried` then lists where it looked.
std::string find_provider_dir(const std::string& given, std::string* tried = nullptr);

}  // namespace vorn::tools
