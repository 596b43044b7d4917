#!/usr/bin/env python3
"""Writes a preload library (C++) that counts the calls a process makes into
libvorn-pqc's ML-KEM, ML-DSA and SLH-DSA entry points, from the installed
headers.

The Debian 13 checks and the interop run (tests/interop) run programs with it: a count above zero
in a process shows that vornprovider (the only caller of these functions)
did the work there, not OpenSSL's default provider. The wrappers repeat
each prototype from the header, so the compiler refuses one that does not
match. Counts go to $VORN_CALLS_DIR/<pid> when the process exits.

usage: debian13-shim.py <include dir> > shim.cpp
"""
import re
import sys

inc = sys.argv[1]
families = {
    "kem.h": (r"VORN_KEM_\w*(keypair|encap|decap)\w*", "kem"),
    "mldsa.h": (r"VORN_MLDSA_\w*(keypair|sign|verify)\w*", "mldsa"),
    "slhdsa.h": (r"(?:VORN_SLHDSA_\w*|(?:hash_)?slh_)(keypair|keygen|sign|verify)\w*", "slhdsa"),
}
proto = re.compile(r"VORN_API\s+(int|size_t)\s+(\w+)\s*\(([^;]*)\)\s*;", re.S)

out = [
    "#include <dlfcn.h>",
    "#include <unistd.h>",
    "#include <atomic>",
    "#include <cstdio>",
    "#include <cstdlib>",
    "#include <vorn/kem.h>",
    "#include <vorn/mldsa.h>",
    "#include <vorn/slhdsa.h>",
    "namespace {",
    "std::atomic<long> n_kem{0}, n_mldsa_keypair{0}, n_mldsa_sign{0}, n_mldsa_verify{0}, n_slhdsa{0};",
    "__attribute__((destructor)) void report() {",
    "  const char *dir = std::getenv(\"VORN_CALLS_DIR\");",
    "  if (!dir) return;",
    "  char path[4096];",
    "  std::snprintf(path, sizeof path, \"%s/%ld\", dir, static_cast<long>(getpid()));",
    "  if (FILE *f = std::fopen(path, \"w\")) {",
    "    std::fprintf(f, \"kem %ld\\nmldsa-keypair %ld\\nmldsa-sign %ld\\nmldsa-verify %ld\\nslhdsa %ld\\n\",",
    "                 n_kem.load(), n_mldsa_keypair.load(), n_mldsa_sign.load(), n_mldsa_verify.load(),",
    "                 n_slhdsa.load());",
    "    std::fclose(f);",
    "  }",
    "}",
    "// The library comes in with the module (dlopen), outside the global",
    "// scope RTLD_NEXT searches; by the first call it is loaded.",
    "void *real(const char *name) {",
    "  static void *lib = dlopen(\"libvorn-pqc.so.1\", RTLD_NOW | RTLD_NOLOAD);",
    "  void *f = lib ? dlsym(lib, name) : nullptr;",
    "  if (!f) std::abort();",
    "  return f;",
    "}",
    "}  // namespace",
]
wrapped = 0
for header, (pattern, family) in families.items():
    text = open(f"{inc}/vorn/{header}").read()
    for ret, name, params in proto.findall(text):
        m = re.fullmatch(pattern, name)
        if not m:
            continue
        params = " ".join(params.split())
        names = [re.findall(r"\w+", p)[-1] for p in params.split(",")]
        if family == "kem":
            counter = "n_kem"
        elif family == "slhdsa":
            counter = "n_slhdsa"
        else:
            counter = {"keypair": "n_mldsa_keypair", "sign": "n_mldsa_sign", "verify": "n_mldsa_verify"}[m.group(1)]
        out += [
            f'extern "C" {ret} {name}({params}) {{',
            f'  static const auto fn = reinterpret_cast<decltype(&{name})>(real("{name}"));',
            f"  ++{counter};",
            f"  return fn({', '.join(names)});",
            "}",
        ]
        wrapped += 1
if wrapped < 10:
    sys.exit(f"only {wrapped} entry points found in {inc}/vorn: the header layout changed")
print("\n".join(out))
