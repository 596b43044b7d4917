#!/usr/bin/env python3
"""The Botan peer of the interop run: Botan 3 through its Python binding
(Debian's python3-botan), on key files in PEM.

  peer.py keygen <algo> <params> <priv.pem> <pub.pem>
  peer.py pub <priv.pem> <pub.der>        the public key Botan reads from a private key file
  peer.py spki <pub.pem> <pub.der>        Botan's reading of a public key file, written back
  peer.py encap <pub.pem> <ct> <ss>
  peer.py decap <priv.pem> <ct> <ss>
  peer.py sign <priv.pem> <msg> <sig>
  peer.py verify <pub.pem> <msg> <sig>    exit 0 valid, 1 invalid
"""
import sys

import botan3 as b

rng = b.RandomNumberGenerator()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(cmd, *a):
    if cmd == "keygen":
        k = b.PrivateKey.create(a[0], a[1], rng)
        write(a[2], k.to_pem().encode())
        write(a[3], k.get_public_key().to_pem().encode())
    elif cmd == "pub":
        write(a[1], b.PrivateKey.load(read(a[0])).get_public_key().to_der())
    elif cmd == "spki":
        write(a[1], b.PublicKey.load(read(a[0])).to_der())
    elif cmd == "encap":
        ss, ct = b.KemEncrypt(b.PublicKey.load(read(a[0])), "Raw").create_shared_key(rng, b"", 32)
        write(a[1], ct)
        write(a[2], ss)
    elif cmd == "decap":
        ss = b.KemDecrypt(b.PrivateKey.load(read(a[0])), "Raw").decrypt_shared_key(b"", 32, read(a[1]))
        write(a[2], ss)
    elif cmd == "sign":
        s = b.PKSign(b.PrivateKey.load(read(a[0])), "")
        # The binding's sign update takes text only: the messages are ASCII.
        s.update(read(a[1]).decode("ascii"))
        write(a[2], s.finish(rng))
    elif cmd == "verify":
        v = b.PKVerify(b.PublicKey.load(read(a[0])), "")
        v.update(read(a[1]))
        return 0 if v.check_signature(read(a[2])) else 1
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
