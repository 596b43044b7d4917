// `vorn-pqc list`: what vornprovider offers, as OpenSSL sees it. The module
// is loaded through OpenSSL and asked for its algorithms and capabilities,
// so the list is the catalogue itself, not a copy of it.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "ossl/holders.h"
#include "tools/provider_dir.h"

namespace vorn::tools {
namespace {

// Prints what one provider offers, in three parts: its name line, its algorithms by operation and
// its TLS capabilities. cmd_list parses the options, finds the module directory, loads the module
// and then walks kOperations in table order, handing each entry to list_operation. That function
// reads the provider's own algorithm table and gives it back when done. list_capabilities works
// the other way round: the provider calls collect_capability for its entries, and the gathered
// strings are printed afterwards. The strings in the tables belong to the provider, so the
// Providers object has to outlive all the printing.
struct Operation {
  int id;
  const char* title;
  const char* form_property;  // encoders and decoders: the property naming their form
};
// Table order is print order. A non-null third field makes list_operation also gather the forms
// and structures of the entries, so it is set just for encoders and decoders.
constexpr Operation kOperations[] = {
    {OSSL_OP_KEYMGMT, "key managements", nullptr}, {OSSL_OP_KEM, "KEMs", nullptr},
    {OSSL_OP_SIGNATURE, "signatures", nullptr},    {OSSL_OP_KEYEXCH, "key exchanges", nullptr},
    {OSSL_OP_ASYM_CIPHER, "asymmetric ciphers", nullptr}, {OSSL_OP_DIGEST, "digests", nullptr},
    {OSSL_OP_CIPHER, "ciphers", nullptr},          {OSSL_OP_MAC, "MACs", nullptr},
    {OSSL_OP_KDF, "KDFs", nullptr},                {OSSL_OP_RAND, "random generators", nullptr},
    {OSSL_OP_SKEYMGMT, "symmetric key managements", nullptr},
    {OSSL_OP_ENCODER, "encoders", "output"},       {OSSL_OP_DECODER, "decoders", "input"},
    {OSSL_OP_STORE, "stores", nullptr},
};

// OpenSSL joins the aliases of an algorithm with colons, so "A:B:1.2.3" gives "A", and a name
// without a colon comes back whole.
std::string first_name(const char* names) {
  const char* colon = std::strchr(names, ':');
  return colon ? std::string(names, colon) : std::string(names);
}

// The value of `key` in a property definition "a=b,c=d".
std::string property(const char* props, const char* key) {
  // An algorithm entry may have no property definition. It then yields the same empty string as a
  // missing key, which list_operation skips.
  if (props == nullptr) return {};
  const std::string all(props), want = std::string(key) + "=";
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(',', pos);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(pos, end - pos);
    // The "=" is part of the text sought and the match must start the item, so a key that is only
    // a prefix or a tail of another is not taken for it. With "provider=x,output=der" and
    // "output", the first item fails, pos moves to 11 and the second gives "der".
    if (item.rfind(want, 0) == 0) return item.substr(want.size());
    pos = end + 1;
  }
  return {};
}

// "  a, b, c" wrapped to the terminal-friendly width.
void print_wrapped(const std::vector<std::string>& items) {
  size_t col = 0;
  for (size_t i = 0; i < items.size(); i++) {
    // The comma is joined to the item before measuring, so it counts towards the width and can't
    // end up alone on the next line.
    const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    // The extra 1 is the space between items. At col 70 an item of 7 characters still fits (78),
    // while one of 8 (79) starts a new line. The col > 0 test lets an item too long for any line
    // be printed without an empty line before it.
    if (col > 0 && col + 1 + item.size() > 78) {
      std::printf("\n");
      col = 0;
    }
    std::printf("%s%s", col == 0 ? "    " : " ", item.c_str());
    col += (col == 0 ? 4 : 1) + item.size();
  }
  if (col > 0) std::printf("\n");
}

// Walks the provider's table up to the entry with null names, which ends it. The first pass counts
// and gathers; verbose mode walks the same table again to print it raw. An operation the provider
// doesn't have prints nothing.
void list_operation(OSSL_PROVIDER* prov, const Operation& op, bool verbose) {
  int no_cache = 0;
  const OSSL_ALGORITHM* algs = OSSL_PROVIDER_query_operation(prov, op.id, &no_cache);
  if (algs == nullptr) return;
  std::vector<std::string> names;  // in catalogue order, once each
  std::set<std::string> seen, forms, structures;
  size_t count = 0;
  for (const OSSL_ALGORITHM* a = algs; a->algorithm_names != nullptr; a++, count++) {
    const std::string name = first_name(a->algorithm_names);
    // Several entries can share a name, such as one encoder per output form. Three entries for "A"
    // raise count to 3 but put "A" in names once, so the number in the heading can exceed the
    // names below it.
    if (seen.insert(name).second) names.push_back(name);
    if (op.form_property != nullptr) {
      if (auto f = property(a->property_definition, op.form_property); !f.empty()) forms.insert(f);
      if (auto s = property(a->property_definition, "structure"); !s.empty()) structures.insert(s);
    }
  }
  if (count > 0) {
    std::printf("%s (%zu):\n", op.title, count);
    if (verbose) {
      for (const OSSL_ALGORITHM* a = algs; a->algorithm_names != nullptr; a++)
        std::printf("    %s  [%s]%s%s\n", a->algorithm_names, a->property_definition ? a->property_definition : "",
                    a->algorithm_description ? "  " : "", a->algorithm_description ? a->algorithm_description : "");
    } else {
      print_wrapped(names);
      if (!forms.empty()) {
        std::printf("  %s:", op.form_property);
        for (const auto& f : forms) std::printf(" %s", f.c_str());
        std::printf("\n");
      }
      if (!structures.empty()) {
        std::printf("  structures:");
        for (const auto& s : structures) std::printf(" %s", s.c_str());
        std::printf("\n");
      }
    }
  }
  // Has to stay last: names, properties and descriptions are read straight from algs, which must
  // not be used once it is handed back. It also runs for a table with no entries.
  OSSL_PROVIDER_unquery_operation(prov, op.id, algs);
}

// Carries the two parameter keys into collect_capability and the results out, so one callback
// serves both groups and signature algorithms.
struct Capabilities {
  const char* name_key;
  const char* id_key;
  std::vector<std::string> items;
};

// Called once per capability entry, with arg pointing at a Capabilities. It returns 1 even for an
// entry it skips, because 0 would stop the enumeration and lose the entries after it.
int collect_capability(const OSSL_PARAM params[], void* arg) {
  auto* c = static_cast<Capabilities*>(arg);
  const char* name = nullptr;
  unsigned int id = 0;
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, c->name_key);
  if (p == nullptr || !OSSL_PARAM_get_utf8_string_ptr(p, &name)) return 1;
  // Copies the text, as the parameters are only relied on during the callback.
  std::string item = name;
  p = OSSL_PARAM_locate_const(params, c->id_key);
  // The code point is optional: an entry without a readable one is listed by name alone. It prints
  // in decimal, so 0x0201 appears as "(513)".
  if (p != nullptr && OSSL_PARAM_get_uint(p, &id)) item += " (" + std::to_string(id) + ")";
  c->items.push_back(item);
  return 1;
}

void list_capabilities(OSSL_PROVIDER* prov) {
  struct {
    const char* capability;
    const char* title;
    Capabilities c;
  } kinds[] = {
      {"TLS-GROUP", "TLS groups", {OSSL_CAPABILITY_TLS_GROUP_NAME, OSSL_CAPABILITY_TLS_GROUP_ID, {}}},
      {"TLS-SIGALG", "TLS signature algorithms",
       {OSSL_CAPABILITY_TLS_SIGALG_NAME, OSSL_CAPABILITY_TLS_SIGALG_CODE_POINT, {}}},
  };
  for (auto& k : kinds) {
    // The callback has filled k.c.items by the time this returns, so the count and the list can be
    // printed at once.
    OSSL_PROVIDER_get_capabilities(prov, k.capability, collect_capability, &k.c);
    if (k.c.items.empty()) continue;
    std::printf("%s (%zu, with code points):\n", k.title, k.c.items.size());
    print_wrapped(k.c.items);
  }
  ERR_clear_error();  // a provider without a capability may say so on the queue
}

int cmd_list(int argc, char** argv) {
  std::string given;
  bool verbose = false;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--verbose") || !std::strcmp(argv[i], "-v")) {
      verbose = true;
    } else if (!std::strcmp(argv[i], "--provider-dir")) {
      if (i + 1 >= argc) return usage_error("list", "--provider-dir needs a directory");
      // Steps i past the directory so that the loop doesn't read it as an option. When the option
      // is repeated, the last directory wins.
      given = argv[++i];
    } else {
      return usage_error("list", "unknown argument '%s'", argv[i]);
    }
  }
  std::string tried;
  const std::string dir = find_provider_dir(given, &tried);
  if (dir.empty()) return failure("%s", module_not_found(tried).c_str());
  // The default provider beside it, as applications run it; the list needs
  // only vornprovider itself.
  Providers p;
  // Just the missing context ends the command here. Any other status goes on to the null test on
  // p.vorn(), which decides whether there is something to list.
  if (p.load(dir) == Providers::Status::kNoContext) return failure("cannot set up an OpenSSL library context");
  OSSL_PROVIDER* prov = p.vorn();
  if (prov == nullptr) {
    std::fprintf(stderr, "vorn-pqc: %s/vornprovider.so: OpenSSL cannot load it\n", dir.c_str());
    ERR_print_errors_fp(stderr);
    return kExitFailed;
  }
  // Empty strings to start with, so a parameter the provider doesn't fill in prints as nothing
  // instead of passing a null pointer to printf.
  const char *name = "", *version = "", *buildinfo = "";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_NAME, const_cast<char**>(&name), 0),
      OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_VERSION, const_cast<char**>(&version), 0),
      OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_BUILDINFO, const_cast<char**>(&buildinfo), 0),
      OSSL_PARAM_construct_end()};
  // The provider stores pointers to its own strings in the three variables; nothing is copied, so
  // they are good only while p keeps it loaded.
  OSSL_PROVIDER_get_params(prov, params);
  std::printf("%s %s (%s), from %s\n", name, version, buildinfo, dir.c_str());
  for (const Operation& op : kOperations) list_operation(prov, op, verbose);
  list_capabilities(prov);
  return kExitOk;
}

}  // namespace

// The options in this text are parsed by hand in cmd_list, so a new one has to be added in both
// places.
VORN_TOOL_COMMAND_USAGE("list", "what vornprovider offers, as OpenSSL sees it",
                        "usage: vorn-pqc list [--verbose] [--provider-dir DIR]\n"
                        "\n"
                        "Loads vornprovider through OpenSSL and lists what it registers: algorithms\n"
                        "by operation (key managements, KEMs, signatures, encoders, decoders) and\n"
                        "the TLS groups and signature algorithms it announces. --verbose shows every\n"
                        "entry with its names, properties and description. The module is looked for\n"
                        "in DIR, else in $OPENSSL_MODULES, else beside the tool.\n",
                        cmd_list);

}  // namespace vorn::tools
