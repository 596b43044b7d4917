# shellcheck shell=bash
# Python: Debian 13 packages no Python ML-KEM, ML-DSA or SLH-DSA of its own.
# The fips203 package is on PyPI only, python3-cryptography 43 has none of
# the three (and runs on the system's OpenSSL, which is no independent
# stack), and python3-botan is Botan (tests/interop/botan drives it). The
# case asserts that absence, so the day Debian ships one the run says so.
python_none() {
  if python3 -c 'import fips203' 2>/dev/null; then note "a fips203 module is installed"; return 1; fi
  if python3 -c 'from cryptography.hazmat.primitives.asymmetric import mlkem' 2>/dev/null; then
    note "python3-cryptography has ML-KEM"; return 1
  fi
  python3 -c 'import cryptography' || { note "python3-cryptography is not installed"; return 1; }
  limit "no Python ML-KEM implementation in Debian 13: fips203 is on PyPI only, python3-cryptography $(python3 -c 'import cryptography; print(cryptography.__version__)') has none"
}

python_cases() {
  say "Python $(python3 -c 'import platform; print(platform.python_version())')"
  case_run python ML-KEM "-" ML-KEM-768 python_none
}
