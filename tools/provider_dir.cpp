/*
 * Turns a requested, environment or tool-relative location into the directory holding
 * vornprovider.so, and loads that module beside OpenSSL's default provider. The string found by
 * find_provider_dir is what load takes as its module search path; when it is empty, the list of
 * places tried feeds module_not_found. Providers keeps the context, both handles and the load
 * order together, because its destructor needs the order to unload in reverse.
 */
#include "tools/provider_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace vorn::tools {
namespace {

// An empty directory is refused first, since the joined path would otherwise point at the
// filesystem root. stat follows symbolic links, so a link to a regular file counts, while a
// directory of that name does not.
bool has_module(const std::string& dir) {
  struct stat st;
  return !dir.empty() && stat((dir + "/vornprovider.so").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string exe_dir() {
  char buf[4096];
  // readlink writes no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

std::string find_provider_dir(const std::string& given, std::string* tried) {
  std::string list;
  // Records each non-empty miss, so the list ends up in the order the places were tried.
  auto check = [&](const std::string& dir) {
    if (has_module(dir)) return true;
    if (!dir.empty()) list += (list.empty() ? "" : ", ") + dir;
    return false;
  };
  std::string found;
  // An explicit directory is final: when it lacks the module, the other candidates are not
  // consulted.
  if (!given.empty()) {
    if (check(given)) found = given;
  } else {
    const char* env = std::getenv("OPENSSL_MODULES");
    const std::string dir = exe_dir();
    for (const std::string& cand : {std::string(env ? env : ""), dir + "/" VORN_TOOL_TO_MODULES, dir + "/../provider"}) {
      if (check(cand)) {
        found = cand;
        break;
      }
    }
  }
  if (found.empty()) {
    if (tried != nullptr) *tried = list;
    return found;
  }
  char real[PATH_MAX];
  // Resolves the ".." parts and links of a candidate; if that fails, the path as found still
  // serves.
  return realpath(found.c_str(), real) != nullptr ? std::string(real) : found;
}

std::string module_not_found(const std::string& tried) {
  return "vornprovider.so not found (looked in " + (tried.empty() ? std::string("no directory") : tried) + ")";
}

Providers::~Providers() {
  // The later-loaded one goes first.
  OSSL_PROVIDER* const later = first_ == First::kDefault ? vorn_ : deflt_;
  // Both are unloaded here because lib_ is a member and frees the context only after this body
  // ends.
  OSSL_PROVIDER* const earlier = first_ == First::kDefault ? deflt_ : vorn_;
  if (later != nullptr) OSSL_PROVIDER_unload(later);
  if (earlier != nullptr) OSSL_PROVIDER_unload(earlier);
}

Providers::Status Providers::load(const std::string& dir, First first) {
  first_ = first;
  lib_.reset(OSSL_LIB_CTX_new());
  // The search path has to be in place before the vornprovider load below, which looks the module
  // up by name.
  if (!lib_ || !OSSL_PROVIDER_set_default_search_path(lib_.get(), dir.c_str())) return Status::kNoContext;
  if (first == First::kDefault) deflt_ = OSSL_PROVIDER_load(lib_.get(), "default");
  vorn_ = OSSL_PROVIDER_load(lib_.get(), "vornprovider");
  if (first == First::kVorn) deflt_ = OSSL_PROVIDER_load(lib_.get(), "default");
  // Both loads are attempted even if the first fails, so the two handles show which one is
  // missing.
  return vorn_ != nullptr && deflt_ != nullptr ? Status::kOk : Status::kNotLoaded;
}

Providers::Status Providers::load_default() {
  lib_.reset(OSSL_LIB_CTX_new());
  if (!lib_) return Status::kNoContext;
  deflt_ = OSSL_PROVIDER_load(lib_.get(), "default");
  return deflt_ != nullptr ? Status::kOk : Status::kNotLoaded;
}

}  // namespace vorn::tools
