// The JavaScript peer of the interop run: @noble/post-quantum (pure JS,
// pinned in package.json / package-lock.json) under Debian 13's nodejs.
// noble works on raw keys; the DER of the key files is this driver's own
// (SubjectPublicKeyInfo, and PKCS#8 in the seed-only layout for ML-KEM
// and ML-DSA, the raw key for SLH-DSA).
//
//   node peer.mjs keygen <alg> <pub.der> <priv.der>
//   node peer.mjs pub <priv.der> <pub.der>     the public key noble makes from a private key file
//   node peer.mjs encap <pub.der> <ct> <ss>
//   node peer.mjs decap <priv.der> <ct> <ss>
//   node peer.mjs sign <priv.der> <msg> <sig> [context]
//   node peer.mjs verify <pub.der> <msg> <sig> [context]   exit 0 valid, 1 invalid
import { readFileSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { ml_kem512, ml_kem768, ml_kem1024 } from '@noble/post-quantum/ml-kem.js';
import { ml_dsa44, ml_dsa65, ml_dsa87 } from '@noble/post-quantum/ml-dsa.js';
import * as slh from '@noble/post-quantum/slh-dsa.js';

// name -> [noble object, family, last OID arc (2.16.840.1.101.3.4.<a>.<b>), seed length]
const algs = {
  'ML-KEM-512': [ml_kem512, 'kem', [4, 1], 64],
  'ML-KEM-768': [ml_kem768, 'kem', [4, 2], 64],
  'ML-KEM-1024': [ml_kem1024, 'kem', [4, 3], 64],
  'ML-DSA-44': [ml_dsa44, 'dsa', [3, 17], 32],
  'ML-DSA-65': [ml_dsa65, 'dsa', [3, 18], 32],
  'ML-DSA-87': [ml_dsa87, 'dsa', [3, 19], 32],
};
['sha2', 'shake'].forEach((h, i) => {
  ['128s', '128f', '192s', '192f', '256s', '256f'].forEach((p, j) => {
    const n = { 128: 16, 192: 24, 256: 32 }[p.slice(0, 3)];
    algs[`SLH-DSA-${h.toUpperCase()}-${p}`] = [slh[`slh_dsa_${h}_${p}`], 'slh', [3, 20 + 6 * i + j], 3 * n];
  });
});

// Minimal DER: definite lengths, the few types key files use.
function len(n) {
  if (n < 0x80) return [n];
  const b = [];
  for (; n > 0; n >>= 8) b.unshift(n & 0xff);
  return [0x80 | b.length, ...b];
}
const tlv = (tag, body) => Buffer.from([tag, ...len(body.length), ...body]);
function parse(buf, off = 0) {
  const tag = buf[off];
  let n = buf[off + 1], p = off + 2;
  if (n & 0x80) {
    const k = n & 0x7f;
    n = 0;
    for (let i = 0; i < k; i++) n = n * 256 + buf[p + i];
    p += k;
  }
  if (p + n > buf.length) throw new Error('DER: truncated');
  return { tag, body: buf.subarray(p, p + n), end: p + n };
}
function children(buf) {
  const out = [];
  for (let off = 0; off < buf.length; ) {
    const e = parse(buf, off);
    out.push(e);
    off = e.end;
  }
  return out;
}
const oid = ([a, b]) => tlv(0x06, Buffer.from([0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, a, b]));
const algId = (name) => tlv(0x30, oid(algs[name][2]));
function nameOf(algSeq) {
  const o = children(algSeq.body)[0];
  if (o.tag !== 0x06 || o.body.length !== 9) throw new Error('not an OID of FIPS 203/204/205');
  for (const [name, a] of Object.entries(algs)) {
    if (o.body[7] === a[2][0] && o.body[8] === a[2][1] && o.body.subarray(0, 7).equals(oid(a[2]).subarray(2, 9))) return name;
  }
  throw new Error('unknown OID');
}

function readSpki(path) {
  const der = readFileSync(path);
  const top = parse(der);
  if (top.tag !== 0x30 || top.end !== der.length) throw new Error('SPKI: not one SEQUENCE');
  const [alg, bits] = children(top.body);
  if (bits.tag !== 0x03 || bits.body[0] !== 0) throw new Error('SPKI: no BIT STRING');
  return { name: nameOf(alg), pub: bits.body.subarray(1) };
}
const spki = (name, pub) => tlv(0x30, Buffer.concat([algId(name), tlv(0x03, Buffer.concat([Buffer.from([0]), pub]))]));

// A PKCS#8 file -> { name, keys }: the key pair noble derives from the seed
// (or, for SLH-DSA, the raw key). Where the file also holds the expanded
// key it must be the one noble derives.
function readPkcs8(path) {
  const der = readFileSync(path);
  const top = parse(der);
  if (top.tag !== 0x30 || top.end !== der.length) throw new Error('PKCS#8: not one SEQUENCE');
  const [ver, alg, priv] = children(top.body);
  if (ver.tag !== 0x02 || priv.tag !== 0x04) throw new Error('PKCS#8: bad structure');
  const name = nameOf(alg);
  const [impl, family, , seedLen] = algs[name];
  if (family === 'slh') {
    const sk = priv.body;
    return { name, keys: { secretKey: sk, publicKey: impl.getPublicKey(sk) } };
  }
  const inner = parse(priv.body);
  let seed, expanded;
  if (inner.tag === 0x80) seed = inner.body; // [0] seed
  else if (inner.tag === 0x04) expanded = inner.body; // expandedKey
  else if (inner.tag === 0x30) [seed, expanded] = children(inner.body).map((e) => e.body); // both
  else throw new Error('PKCS#8: unknown private key layout');
  if (!seed) throw new Error('PKCS#8: no seed (expanded key only)');
  if (seed.length !== seedLen) throw new Error('PKCS#8: seed of the wrong length');
  const keys = impl.keygen(seed);
  if (expanded && !Buffer.from(keys.secretKey).equals(expanded)) throw new Error('PKCS#8: expanded key is not the seed\'s');
  return { name, keys };
}
const pkcs8 = (name, inner) =>
  tlv(0x30, Buffer.concat([Buffer.from([0x02, 0x01, 0x00]), algId(name), tlv(0x04, inner)]));

function main([cmd, ...a]) {
  const ctx = (i) => (a[i] === undefined ? {} : { context: Buffer.from(a[i]) });
  switch (cmd) {
    case 'keygen': {
      const [impl, family, , seedLen] = algs[a[0]];
      const seed = randomBytes(seedLen);
      const keys = impl.keygen(seed);
      writeFileSync(a[1], spki(a[0], keys.publicKey));
      writeFileSync(a[2], pkcs8(a[0], family === 'slh' ? keys.secretKey : tlv(0x80, seed)));
      return 0;
    }
    case 'pub': {
      const { name, keys } = readPkcs8(a[0]);
      writeFileSync(a[1], spki(name, keys.publicKey));
      return 0;
    }
    case 'encap': {
      const { name, pub } = readSpki(a[0]);
      const { cipherText, sharedSecret } = algs[name][0].encapsulate(pub);
      writeFileSync(a[1], cipherText);
      writeFileSync(a[2], sharedSecret);
      return 0;
    }
    case 'decap': {
      const { name, keys } = readPkcs8(a[0]);
      writeFileSync(a[2], algs[name][0].decapsulate(readFileSync(a[1]), keys.secretKey));
      return 0;
    }
    case 'sign': {
      const { name, keys } = readPkcs8(a[0]);
      writeFileSync(a[2], algs[name][0].sign(readFileSync(a[1]), keys.secretKey, ctx(3)));
      return 0;
    }
    case 'verify': {
      const { name, pub } = readSpki(a[0]);
      return algs[name][0].verify(readFileSync(a[2]), readFileSync(a[1]), pub, ctx(3)) ? 0 : 1;
    }
  }
  console.error('usage: see the comment at the top of peer.mjs');
  return 2;
}

try {
  process.exitCode = main(process.argv.slice(2));
} catch (e) {
  console.error(`js peer: ${e.message}`);
  process.exitCode = 2;
}
