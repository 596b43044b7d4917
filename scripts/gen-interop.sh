#!/usr/bin/env bash
# Writes docs/interop.md from the provider's catalogue, its TLS capability
# table and the interop tests that prove which peers each type works with:
# OpenSSL's default provider (tests/provider) and other implementations
# (tests/interop/results.tsv, the committed results of the interop run).
#
# usage: scripts/gen-interop.sh [output]     (default: standard output)
#
# The rows and their OIDs come from provider/core/catalogue/*.def, in
# key-management order, with their code points: provider/core/capabilities.cpp
# makes its TLS tables from the catalogue's tls column (the script fails when
# it no longer does). The "proven against" column names only what a test in this
# repository checks, and each claim is read from that test's own list of
# names, so a claim disappears when the test stops covering it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cat_dir="$root/provider/core/catalogue"
caps="$root/provider/core/capabilities.cpp"
tp="$root/tests/provider"
results="$root/tests/interop/results.tsv"

die() { echo "gen-interop: $*" >&2; exit 1; }
for f in "$root/provider/core/catalogue.def" "$caps" "$tp/tls_handshake_test.cpp" "$tp/hybrid_interop_test.cpp" \
  "$tp/key_files.sh" "$tp/mlkem_interop_test.cpp" "$tp/sig_interop_test.cpp" "$results"; do
  [ -f "$f" ] || die "missing $f"
done

# The names of one `constexpr const char* NAME[] = {...};` array of a test.
array_names() {
  awk -v a="$2" '
    index($0, "constexpr const char* " a "[]") { on = 1 }
    on { line = line $0 }
    on && /};/ { on = 0 }
    END {
      sub(/^[^{]*\{/, "", line); sub(/}.*$/, "", line)
      n = split(line, p, ",")
      for (i = 1; i <= n; i++) { gsub(/[ "\t]/, "", p[i]); if (p[i] != "") print p[i] }
    }' "$1"
}
shared_groups=" $(array_names "$tp/tls_handshake_test.cpp" kSharedGroups | tr '\n' ' ') "
shared_sigalgs=" $(array_names "$tp/tls_handshake_test.cpp" kSharedSigalgs | tr '\n' ' ') "
ietf_hybrids=" $(array_names "$tp/hybrid_interop_test.cpp" kIetfGroups | tr '\n' ' ') "
[ "$shared_groups" != "  " ] && [ "$shared_sigalgs" != "  " ] && [ "$ietf_hybrids" != "  " ] ||
  die "cannot read the interop tests' name lists"
# The name patterns whose key files key_files.sh exchanges with a default-only openssl.
key_file_patterns=$(sed -n 's/^ *case \$name in \(.*\)) interop=1 ;; esac$/\1/p' "$tp/key_files.sh" | tr -d ' ')
[ -n "$key_file_patterns" ] || die "cannot read key_files.sh's interop patterns"
# The kinds the KEM and signature interop suites take from the catalogue.
grep -q "catalogue_rows(vorn::prov::Kind::MLKEM)" "$tp/provider_env.cpp" || die "mlkem_levels() no longer reads the MLKEM rows"
sig_kinds=$(grep -o "catalogue_rows(Kind::[A-Z]*)" "$tp/sig_interop_test.cpp" | sed 's/.*:://; s/)//' | sort -u | tr '\n' ' ')

matches_key_files() {
  local name=$1 p
  local IFS='|'
  for p in $key_file_patterns; do
    # shellcheck disable=SC2254
    case $name in $p) return 0 ;; esac
  done
  return 1
}

# The TLS tables hold the catalogue's code points, not copies of them.
grep -q "kt.tls_id" "$caps" || die "capabilities.cpp no longer makes its TLS tables from the catalogue"

# One row per key type: kind|name|tls|oid|oid_env, in catalogue order.
rows=$(for frag in $(sed -n 's|^#include "core/catalogue/\(.*\.def\)"|\1|p' "$root/provider/core/catalogue.def"); do
  sed -n 's/^VORN_KEYTYPE(\([A-Z_]*\), "\([^"]*\)", [^,]*, "[^"]*", [^,]*, [0-9]*, \([0-9]*\), [0-9]*, "\([^"]*\)", \(NULL\|"[^"]*"\),.*/\1|\2|\3|\4|\5/p' \
    "$cat_dir/$frag"
done)
[ "$(printf '%s\n' "$rows" | grep -c .)" -gt 0 ] || die "no catalogue rows read"

oid_arc() {
  case $1 in
    2.16.840.1.101.3.4.*) echo "standard (NIST)" ;;
    1.3.6.1.5.5.7.6.*) echo "IETF draft (composite)" ;;
    1.3.6.1.4.1.*) echo "private (enterprise arc)" ;;
    *) echo "private (unregistered arc)" ;;
  esac
}
# IANA-registered values among those the provider uses; everything else is
# this product's own.
point_status() {
  local kind=$1 v=$2
  case $kind in
    MLKEM | HYBRID_KEM)
      case $v in
        0x0200 | 0x0201 | 0x0202 | 0x11EB | 0x11EC | 0x11ED) echo "IANA" ;;
        0xFF01 | 0xFF02) echo "private (IANA: deprecated explicit curves)" ;;
        0xFE*) echo "private use" ;;
        *) echo "private (unregistered)" ;;
      esac ;;
    *)
      case $v in
        0x0904 | 0x0905 | 0x0906) echo "IANA" ;;
        0xFE* | 0xFF*) echo "private use" ;;
        *) echo "private (unregistered)" ;;
      esac ;;
  esac
}

# The interop run's peers, as the tables name them.
peer_label() {
  case $1 in
    go) echo "Go 1.24" ;; botan) echo "Botan 3.7" ;; python) echo "Python (Debian 13)" ;; js) echo "noble 0.8.0 (JavaScript)" ;;
    *) echo "$1" ;;
  esac
}
awk -F'\t' 'NF != 6 || ($5 != "pass" && $5 != "known-limit") { exit 1 }' "$results" ||
  die "$results: every line is peer, capability, direction, level, pass|known-limit, note"
# The capabilities a peer passed on one level: "Go 1.24: TLS, ML-KEM".
peer_claims() {
  awk -F'\t' -v n="$1" '$4 == n && $5 == "pass" {
      if (!($1 in seen)) { order[++k] = $1; seen[$1] = "" }
      if (index(", " caps[$1] ", ", ", " $2 ", ") == 0) caps[$1] = caps[$1] (caps[$1] == "" ? "" : ", ") $2
    }
    END { for (i = 1; i <= k; i++) print order[i] "\t" caps[order[i]] }' "$results"
}

kind_label() {
  case $1 in
    MLKEM) echo "ML-KEM" ;; HYBRID_KEM) echo "hybrid KEM" ;; MLDSA) echo "ML-DSA" ;;
    COMPOSITE) echo "composite signature" ;; SLHDSA) echo "SLH-DSA" ;; *) echo "$1" ;;
  esac
}

table=""
count=0
while IFS='|' read -r kind name tls oid env; do
  count=$((count + 1))
  hex=$(printf '0x%04X' "$tls")
  peers=()
  if [ "$kind" = MLKEM ]; then
    peers+=("default: KEM both ways, seeded encapsulation byte for byte (mlkem_interop_test)")
  fi
  case " $sig_kinds " in *" $kind "*)
    peers+=("default: same keys from a seed, signatures verified both ways (sig_interop_test)") ;;
  esac
  case $ietf_hybrids in *" $name "*)
    peers+=("default: key shares and ciphertexts both ways (hybrid_interop_test)") ;;
  esac
  if matches_key_files "$name"; then
    peers+=("default: PEM/DER key files both ways (key_files.sh)")
  fi
  case "$shared_groups$shared_sigalgs" in *" $name "*)
    peers+=("default: TLS 1.3 handshake with a default-only peer (tls_handshake_test)") ;;
  esac
  while IFS=$'\t' read -r peer caps; do
    [ -n "$peer" ] && peers+=("$(peer_label "$peer"): $caps (tests/interop)")
  done <<<"$(peer_claims "$name")"
  if [ "${#peers[@]}" -eq 0 ]; then
    proven="vornprovider only"
  else
    proven=$(printf '%s; ' "${peers[@]}")
    proven=${proven%; }
  fi
  envcol=$([ "$env" = NULL ] && echo "-" || echo "\`${env//\"/}\`")
  table+="| \`$name\` | $(kind_label "$kind") | \`$oid\` | $(oid_arc "$oid") | $envcol | $hex ($tls) | $(point_status "$kind" "$hex") | $proven |"$'\n'
done <<<"$rows"

# The interop run's matrix: one line per peer, capability, direction and
# outcome, with the levels it holds for.
matrix=$(awk -F'\t' '
  { key = $1 "\t" $2 "\t" $3 "\t" $5 "\t" $6
    if (!(key in lv)) { order[++k] = key; lv[key] = $4 } else lv[key] = lv[key] ", " $4 }
  END { for (i = 1; i <= k; i++) { line = order[i] "\t" lv[order[i]]; gsub("\t", "\037", line); print line } }' "$results" |
  # Unit separators: read would merge the empty note between two tabs.
  while IFS=$'\037' read -r peer cap dir result text levels; do
    if [ "$result" = pass ]; then outcome="pass"; else outcome="known peer limit: ${text//|/\\|}"; fi
    printf '| %s | %s | %s | %s | %s |\n' "$(peer_label "$peer")" "$cap" "$dir" "$levels" "$outcome"
  done)
[ -n "$matrix" ] || die "no results in $results"
n_pass=$(grep -c $'\tpass\t' "$results" || true)
n_limit=$(grep -c $'\tknown-limit\t' "$results" || true)

out=$(
  cat <<EOF
# Interoperability of vornprovider's key types

<!-- Generated by scripts/gen-interop.sh from provider/core/catalogue/*.def,
     provider/core/capabilities.cpp and the interop tests; do not edit. The
     test docs_interop regenerates it and fails when it differs. -->

vornprovider registers $count key types. For each: its object identifier (written in key files and
certificates) and whose arc it lies on, the variable that may replace the OID at load time, its TLS 1.3
code point (a group for the KEMs, a signature scheme for the signatures), and the peers this
repository's tests prove it against. "default" is OpenSSL 3.5's default provider, run as a black box
in the same process or as an \`openssl\` program that loads nothing else; a peer is claimed only where
a test (named in brackets, under \`tests/provider/\`; "tests/interop" for the other implementations
below) exchanges keys, ciphertexts, signatures or handshakes with it. "vornprovider only" means no
test here talks to another implementation: expect such a type to work only between two vornprovider
ends.

| Name | Kind | OID | OID arc | OID variable | TLS code point | Code point | Proven against |
|---|---|---|---|---|---|---|---|
${table%$'\n'}

OID arcs: "standard (NIST)" is the NIST arc 2.16.840.1.101.3.4 of FIPS 203/204/205; "IETF draft
(composite)" is 1.3.6.1.5.5.7.6, values taken from a version of the IETF composite-signature draft
(the key and signature encodings are this product's own, see the README); "private" arcs are not
registered to this product by any standard body, and another implementation reading such a key
file will not know the type.

Code points: "IANA" values are registered in the TLS Supported Groups or SignatureScheme registries;
"private use" lies in the range TLS reserves for private use (0xFE00-0xFFFF for signature schemes);
"private (unregistered)" values are in no registry, and any peer may use them for something else.

## Against other implementations

\`./scripts/test.sh interop\` runs vornprovider, through Debian 13's own \`openssl\` as a user configures
it, against other implementations, each driven as a black box by a small program under
\`tests/interop/<peer>/\`: from Debian 13's packages Go's \`crypto/tls\` and \`crypto/mlkem\`, and Botan's
TLS client and server, X.509 path validation and (through python3-botan) its ML-KEM, ML-DSA and
SLH-DSA; from the npm registry, pinned by its lock file, the pure JavaScript \`@noble/post-quantum\`
under Debian 13's nodejs. A preload library counting the calls into libvorn-pqc proves that each
case ran on vornprovider, not on OpenSSL's default provider; TLS cases exchange application data.
A case that shows a peer's known limit asserts that behaviour, so the run fails the day the peer
changes, as it fails when a case breaks. This table is written from the committed results
(\`tests/interop/results.tsv\`), which the run compares with its own: $n_pass cases pass, $n_limit show
a known peer limit.

| Peer | Capability | Direction | Levels / groups | Result |
|---|---|---|---|---|
$matrix

"vorn" is Debian 13's \`openssl\` with vornprovider; "key files" are PEM/DER SubjectPublicKeyInfo and
PKCS#8 files, each side reading the other's (the public key it finds must be the writer's); TLS cases
with Go and Botan use an ECDSA certificate, as neither verifies ML-DSA in TLS (Go 1.24 has no ML-DSA,
Botan 3.7's TLS no ML-DSA signature scheme). Go's "TLS HRR" server case starts from a client key share
for X25519 only. The IANA pure ML-KEM groups (MLKEM512/768/1024) are the default provider's TLS
groups, but their KEM is fetched from vornprovider under the package's configuration, as the counter
shows. noble's signatures carry a context string; Botan's carry none (its API in 3.7 takes none).
noble reads raw keys only: its driver (\`tests/interop/js/peer.mjs\`) writes and reads the DER, with
the seed-only PKCS#8 layout, and checks the expanded key of ours against the seed.

## Pitfalls

- **ML-KEM-768 is not MLKEM768.** vornprovider's pure ML-KEM groups are named \`ML-KEM-512\`,
  \`ML-KEM-768\`, \`ML-KEM-1024\` and sit on 0xFF01-0xFF03 (0xFF01 and 0xFF02 are, in the IANA
  registry, the deprecated explicit-curve values). OpenSSL's default provider, Go and Botan name the
  IANA groups 0x0200-0x0202 \`MLKEM512\`, \`MLKEM768\`, \`MLKEM1024\`. A server started with
  \`-groups ML-KEM-768\` and a client offering \`MLKEM768\` share no group and fail with "no suitable
  key share". To reach peers that follow IANA, configure \`MLKEM768\`: the group is the default
  provider's, and its KEM runs on vornprovider where the configuration prefers it (as the package's
  does; the interop run shows it with Botan); the key files are the same either way (same NIST OID).
- **Hybrid key files are private.** Every hybrid KEM type carries a private-arc OID, the IETF-named
  hybrids (\`X25519MLKEM768\`, \`SecP256r1MLKEM768\`, \`SecP384r1MLKEM1024\`) included: their TLS
  key shares interoperate, their key files do not.
- **Composite keys carry draft OIDs with another encoding.** The composite OIDs are those of an IETF
  draft, but the keys and signatures use this product's own layout: a draft-conforming peer will
  recognise the OID and then fail to parse the key or verify the signature.
- **Private-range signature algorithms are announced in every handshake.** Loading vornprovider into
  a TLS program adds the 21 composite and SLH-DSA signature schemes (0xFF06-0xFF1B) to the
  signature_algorithms extension of every ClientHello unless the program sets its own list
  (\`-sigalgs\`, \`SSL_CTX_set1_sigalgs_list\`). Peers ignore values they do not know, but the list
  grows, and a peer that gives a private value another meaning may pick it.
- **Shared names, two providers.** \`X25519MLKEM768\`, \`SecP256r1MLKEM768\`, \`SecP384r1MLKEM1024\`
  and ML-DSA-44/65/87 are registered by vornprovider and by OpenSSL's default provider on the same
  code points; which one serves a handshake follows the property query (\`?provider=vornprovider\`
  prefers vornprovider).
EOF
)
if [ $# -ge 1 ]; then
  printf '%s\n' "$out" >"$1"
else
  printf '%s\n' "$out"
fi
