#!/usr/bin/env python3
"""Generates keccak_f1600_aarch64.S: the single-state scalar Keccak-f[1600]
and the four-state hybrid (two states in NEON lanes, two on general-purpose
registers) for AArch64 without the SHA-3 extension (plain Armv8-A), and a
single-state and a two-state form for processors with the Armv8.2 SHA-3
instructions (EOR3, RAX1, XAR, BCAX), which the library calls only where
the kernel reports HWCAP_SHA3.

Run from this directory: python3 gen_keccak_aarch64.py > keccak_f1600_aarch64.S

Scalar rounds use "lazy rotation": a lane register X stands for the value
rol(X, p) with a pending rotation p known at generation time. AArch64 logical
instructions rotate their second operand for free (eor/bic ..., ror #n), so
the rho rotations and the rotation in theta cost no instruction; only the
final state needs explicit rotations. All 24 rounds are unrolled because the
pending rotations differ from round to round.

The SHA-3 forms keep each lane in a vector register (one state per 64-bit
lane; the single-state form leaves the upper lane unused). A round is 10
EOR3 for the column parities, 5 RAX1 for theta's D, 24 XAR (theta applied
and rho rotated in one instruction) and one EOR for the unrotated lane, 25
BCAX for chi and a load and EOR for iota: 67 instructions.

Register budget of a scalar round: 25 lanes + 5 column parities at the peak
of theta (D1 is computed and applied before C3 and C4 exist), which leaves
one register for the round-constant pointer. The state pointer lives on the
stack.
"""

import sys

# Rotation offsets r[x][y] of FIPS 202 (lane x + 5y).
RHO = [[0, 36, 3, 41, 18], [1, 44, 10, 45, 2], [62, 6, 43, 15, 61], [28, 55, 25, 21, 56], [27, 20, 39, 8, 14]]


def ror_suffix(s):
    s %= 64
    return f", ror #{s}" if s else ""


class ScalarState:
    """One Keccak state on general-purpose registers with pending rotations."""

    def __init__(self, free, rc_reg):
        self.free = list(free)  # registers not holding lanes
        self.rc = rc_reg
        self.reg = {}
        self.pend = {}

    def take(self):
        return self.free.pop(0)

    def give(self, r):
        self.free.append(r)

    def load(self, base, offset):
        """Loads the 25 lanes from [base + offset]; returns instructions."""
        out = []
        lanes = [(x, y) for y in range(5) for x in range(5)]
        for i in range(0, 24, 2):
            a, b = self.take(), self.take()
            self.reg[lanes[i]], self.reg[lanes[i + 1]] = a, b
            out.append(f"ldp {a}, {b}, [{base}, #{offset + 8 * i}]")
        last = self.take()
        self.reg[lanes[24]] = last
        out.append(f"ldr {last}, [{base}, #{offset + 192}]")
        for l in lanes:
            self.pend[l] = 0
        return out

    def normalize(self):
        out = []
        for l, p in self.pend.items():
            if p % 64:
                out.append(f"ror {self.reg[l]}, {self.reg[l]}, #{(64 - p) % 64}")
                self.pend[l] = 0
        return out

    def store(self, base, offset):
        out = self.normalize()
        lanes = [(x, y) for y in range(5) for x in range(5)]
        for i in range(0, 24, 2):
            out.append(f"stp {self.reg[lanes[i]]}, {self.reg[lanes[i + 1]]}, [{base}, #{offset + 8 * i}]")
        out.append(f"str {self.reg[lanes[24]]}, [{base}, #{offset + 192}]")
        for l in lanes:
            self.give(self.reg.pop(l))
        return out

    def round(self, r):
        out = []
        reg, pend = self.reg, self.pend

        def column_parity(x):
            c = self.take()
            p0 = pend[(x, 0)]
            out.append(f"eor {c}, {reg[(x, 0)]}, {reg[(x, 1)]}{ror_suffix(p0 - pend[(x, 1)])}")
            for y in range(2, 5):
                out.append(f"eor {c}, {c}, {reg[(x, y)]}{ror_suffix(p0 - pend[(x, y)])}")
            return [c, p0]

        def d_value(dst, ca, cb):
            # D = C_a ^ rol(C_b, 1), pending rotation that of C_a.
            out.append(f"eor {dst}, {ca[0]}, {cb[0]}{ror_suffix(ca[1] - cb[1] - 1)}")
            return [dst, ca[1]]

        def apply(x, d):
            for y in range(5):
                l = (x, y)
                out.append(f"eor {reg[l]}, {reg[l]}, {d[0]}{ror_suffix(pend[l] - d[1])}")

        # theta, ordered to keep at most 30 registers live.
        C = [None] * 5
        for x in (0, 1, 2):
            C[x] = column_parity(x)
        t = self.take()
        D1 = d_value(t, C[0], C[2])
        apply(1, D1)
        self.give(t)
        for x in (3, 4):
            C[x] = column_parity(x)
        D3 = d_value(C[2][0], C[2], C[4])
        apply(3, D3)
        D0 = d_value(C[4][0], C[4], C[1])
        apply(0, D0)
        D2 = d_value(C[1][0], C[1], C[3])
        apply(2, D2)
        D4 = d_value(C[3][0], C[3], C[0])
        apply(4, D4)
        for x in range(5):
            self.give(C[x][0])

        # rho, pi, chi and iota, one output plane at a time.
        new_reg, new_pend = {}, {}
        for yo in range(5):
            B = []
            for xo in range(5):
                xs, ys = (3 * (yo - 3 * xo)) % 5, xo
                B.append((reg[(xs, ys)], pend[(xs, ys)] + RHO[xs][ys]))
            T = [self.take() for _ in range(5)]
            for x in range(5):
                b1, b2 = B[(x + 1) % 5], B[(x + 2) % 5]
                out.append(f"bic {T[x]}, {b2[0]}, {b1[0]}{ror_suffix(b2[1] - b1[1])}")
            for x in range(5):
                b0, b2 = B[x], B[(x + 2) % 5]
                out.append(f"eor {T[x]}, {b0[0]}, {T[x]}{ror_suffix(b0[1] - b2[1])}")
                new_reg[(x, yo)] = T[x]
                new_pend[(x, yo)] = b0[1] % 64
            for b in B:
                self.give(b[0])
            if yo == 0:
                k = self.take()
                out.append(f"ldr {k}, [{self.rc}, #{8 * r}]")
                out.append(f"eor {new_reg[(0, 0)]}, {new_reg[(0, 0)]}, {k}{ror_suffix(new_pend[(0, 0)])}")
                self.give(k)
        self.reg, self.pend = new_reg, new_pend
        return out


class VectorState:
    """Two Keccak states, one per 64-bit lane of 25 vector registers."""

    def __init__(self, free, rc_reg):
        self.free = list(free)
        self.rc = rc_reg
        self.reg = {}

    def take(self):
        return self.free.pop(0)

    def give(self, r):
        self.free.append(r)

    def lanes(self):
        return [(x, y) for y in range(5) for x in range(5)]

    def load(self, p0, p1):
        out = []
        L = self.lanes()
        for j in range(12):
            a, b = self.take(), self.take()
            out.append(f"ldr q{a}, [{p0}, #{16 * j}]")
            out.append(f"ldr q{b}, [{p1}, #{16 * j}]")
            lo, hi = self.take(), self.take()
            out.append(f"zip1 v{lo}.2d, v{a}.2d, v{b}.2d")
            out.append(f"zip2 v{hi}.2d, v{a}.2d, v{b}.2d")
            self.give(a)
            self.give(b)
            self.reg[L[2 * j]], self.reg[L[2 * j + 1]] = lo, hi
        v, t = self.take(), self.take()
        out.append(f"ldr d{v}, [{p0}, #192]")
        out.append(f"ldr d{t}, [{p1}, #192]")
        out.append(f"mov v{v}.d[1], v{t}.d[0]")
        self.give(t)
        self.reg[L[24]] = v
        return out

    def store(self, p0, p1):
        out = []
        L = self.lanes()
        a, b = self.take(), self.take()
        for j in range(12):
            lo, hi = self.reg[L[2 * j]], self.reg[L[2 * j + 1]]
            out.append(f"zip1 v{a}.2d, v{lo}.2d, v{hi}.2d")
            out.append(f"zip2 v{b}.2d, v{lo}.2d, v{hi}.2d")
            out.append(f"str q{a}, [{p0}, #{16 * j}]")
            out.append(f"str q{b}, [{p1}, #{16 * j}]")
        v = self.reg[L[24]]
        out.append(f"str d{v}, [{p0}, #192]")
        out.append(f"dup d{a}, v{v}.d[1]")
        out.append(f"str d{a}, [{p1}, #192]")
        return out

    def rol(self, dst, src, n):
        return [f"shl v{dst}.2d, v{src}.2d, #{n}", f"sri v{dst}.2d, v{src}.2d, #{64 - n}"]

    def round(self, r):
        out = []
        reg = self.reg

        def column_parity(x):
            c = self.take()
            out.append(f"eor v{c}.16b, v{reg[(x, 0)]}.16b, v{reg[(x, 1)]}.16b")
            for y in range(2, 5):
                out.append(f"eor v{c}.16b, v{c}.16b, v{reg[(x, y)]}.16b")
            return c

        def apply(x, d):
            for y in range(5):
                out.append(f"eor v{reg[(x, y)]}.16b, v{reg[(x, y)]}.16b, v{d}.16b")

        C = [None] * 5
        for x in (0, 1, 2):
            C[x] = column_parity(x)
        t = self.take()  # D1 = C0 ^ rol(C2, 1)
        out += self.rol(t, C[2], 1)
        out.append(f"eor v{t}.16b, v{t}.16b, v{C[0]}.16b")
        apply(1, t)
        self.give(t)
        for x in (3, 4):
            C[x] = column_parity(x)
        t = self.take()

        def d_into(ca, cb):  # C_a := C_a ^ rol(C_b, 1)
            out.extend(self.rol(t, cb, 1))
            out.append(f"eor v{ca}.16b, v{ca}.16b, v{t}.16b")

        d_into(C[2], C[4])  # D3
        apply(3, C[2])
        d_into(C[4], C[1])  # D0
        apply(0, C[4])
        d_into(C[1], C[3])  # D2
        apply(2, C[1])
        d_into(C[3], C[0])  # D4
        apply(4, C[3])
        self.give(t)
        for x in range(5):
            self.give(C[x])

        new_reg = {}
        for yo in range(5):
            B = []
            for xo in range(5):
                xs, ys = (3 * (yo - 3 * xo)) % 5, xo
                src, n = reg[(xs, ys)], RHO[xs][ys]
                if n == 0:
                    B.append(src)
                else:
                    dst = self.take()
                    out += self.rol(dst, src, n)
                    self.give(src)
                    B.append(dst)
            T = [self.take() for _ in range(5)]
            for x in range(5):
                out.append(f"bic v{T[x]}.16b, v{B[(x + 2) % 5]}.16b, v{B[(x + 1) % 5]}.16b")
            for x in range(5):
                out.append(f"eor v{T[x]}.16b, v{T[x]}.16b, v{B[x]}.16b")
                new_reg[(x, yo)] = T[x]
            for b in B:
                self.give(b)
            if yo == 0:
                k = self.take()
                out.append(f"ldr d{k}, [{self.rc}, #{8 * r}]")
                out.append(f"dup v{k}.2d, v{k}.d[0]")
                out.append(f"eor v{new_reg[(0, 0)]}.16b, v{new_reg[(0, 0)]}.16b, v{k}.16b")
                self.give(k)
        self.reg = new_reg
        return out


class Sha3State:
    """Keccak states in 25 vector registers, rounds with the SHA-3 instructions.

    Every step writes fresh registers and frees its sources, so lanes wander
    between registers from round to round; the generator follows them, which
    is why all 24 rounds are unrolled.
    """

    def __init__(self, rc_reg, two_lanes):
        self.free = list(range(32))
        self.rc = rc_reg
        self.two = two_lanes
        self.reg = {}

    def take(self):
        return self.free.pop(0)

    def give(self, r):
        self.free.append(r)

    def lanes(self):
        return [(x, y) for y in range(5) for x in range(5)]

    def load(self, p0, p1=None):
        if self.two:
            v = VectorState(self.free, self.rc)
            out = v.load(p0, p1)
            self.free, self.reg = v.free, v.reg
            return out
        out = []
        L = self.lanes()
        for i in range(0, 24, 2):
            a, b = self.take(), self.take()
            self.reg[L[i]], self.reg[L[i + 1]] = a, b
            out.append(f"ldp d{a}, d{b}, [{p0}, #{8 * i}]")
        last = self.take()
        self.reg[L[24]] = last
        out.append(f"ldr d{last}, [{p0}, #192]")
        return out

    def store(self, p0, p1=None):
        if self.two:
            v = VectorState(self.free, self.rc)
            v.reg = self.reg
            return v.store(p0, p1)
        out = []
        L = self.lanes()
        for i in range(0, 24, 2):
            out.append(f"stp d{self.reg[L[i]]}, d{self.reg[L[i + 1]]}, [{p0}, #{8 * i}]")
        out.append(f"str d{self.reg[L[24]]}, [{p0}, #192]")
        return out

    def round(self, r):
        out = []
        reg = self.reg

        # theta: the column parities, two EOR3 each.
        C = []
        for x in range(5):
            c = self.take()
            out.append(f"eor3 v{c}.16b, v{reg[(x, 0)]}.16b, v{reg[(x, 1)]}.16b, v{reg[(x, 2)]}.16b")
            out.append(f"eor3 v{c}.16b, v{c}.16b, v{reg[(x, 3)]}.16b, v{reg[(x, 4)]}.16b")
            C.append(c)
        # D[x] = C[x-1] ^ rol(C[x+1], 1). With 25 lanes and 5 parities live
        # only two registers are free, so the last three D values overwrite
        # parities no longer needed: C1 after D0 and D2, C2 (for D3) once D1
        # has it, C3 (for D4) last.
        D = [None] * 5

        def rax1(dst, x):
            out.append(f"rax1 v{dst}.2d, v{C[(x - 1) % 5]}.2d, v{C[(x + 1) % 5]}.2d")
            D[x] = dst

        rax1(self.take(), 0)
        rax1(self.take(), 2)
        rax1(C[1], 1)  # C1's last use was D2, above
        rax1(C[2], 3)  # reads C2 before writing it; D1 is done with it
        self.give(C[4])
        rax1(C[3], 4)
        self.give(C[0])

        # rho and pi with theta's D applied on the way: B = ror(A ^ D, 64 - rho).
        B = {}
        for yo in range(5):
            for xo in range(5):
                xs, ys = (3 * (yo - 3 * xo)) % 5, xo
                src, n = reg[(xs, ys)], RHO[xs][ys]
                dst = self.take()
                if n == 0:
                    out.append(f"eor v{dst}.16b, v{src}.16b, v{D[xs]}.16b")
                else:
                    out.append(f"xar v{dst}.2d, v{src}.2d, v{D[xs]}.2d, #{64 - n}")
                self.give(src)
                B[(xo, yo)] = dst
        for d in D:
            self.give(d)

        # chi: A[x] = B[x] ^ (B[x+2] & ~B[x+1]), one BCAX per lane; iota.
        new_reg = {}
        for yo in range(5):
            T = [self.take() for _ in range(5)]
            for x in range(5):
                out.append(f"bcax v{T[x]}.16b, v{B[(x, yo)]}.16b, v{B[((x + 2) % 5, yo)]}.16b, "
                           f"v{B[((x + 1) % 5, yo)]}.16b")
                new_reg[(x, yo)] = T[x]
            for x in range(5):
                self.give(B[(x, yo)])
            if yo == 0:
                k = self.take()
                if self.two:
                    out.append(f"ld1r {{v{k}.2d}}, [{self.rc}], #8")
                else:
                    out.append(f"ldr d{k}, [{self.rc}, #{8 * r}]")
                out.append(f"eor v{T[0]}.16b, v{T[0]}.16b, v{k}.16b")
                self.give(k)
        self.reg = new_reg
        return out


def interleave(a, b):
    """Merges two independent instruction streams evenly."""
    out, i, j = [], 0, 0
    while i < len(a) or j < len(b):
        if j >= len(b) or (i < len(a) and i * len(b) <= j * len(a)):
            out.append(a[i])
            i += 1
        else:
            out.append(b[j])
            j += 1
    return out


GPRS = [f"x{i}" for i in list(range(2, 18)) + list(range(19, 31))] + ["x18", "x0"]
FRAME = 176  # x0, x18..x30 (14 words) and d8..d15 (8 words)


def prologue(save_vector):
    out = [f"sub sp, sp, #{FRAME}", "stp x0, x18, [sp, #0]"]
    for i, r in enumerate(range(19, 31, 2)):
        out.append(f"stp x{r}, x{r + 1}, [sp, #{16 + 16 * i}]")
    if save_vector:
        for i, r in enumerate(range(8, 16, 2)):
            out.append(f"stp d{r}, d{r + 1}, [sp, #{112 + 16 * i}]")
    return out


def epilogue(save_vector):
    out = ["ldr x18, [sp, #8]"]
    for i, r in enumerate(range(19, 31, 2)):
        out.append(f"ldp x{r}, x{r + 1}, [sp, #{16 + 16 * i}]")
    if save_vector:
        for i, r in enumerate(range(8, 16, 2)):
            out.append(f"ldp d{r}, d{r + 1}, [sp, #{112 + 16 * i}]")
    out += [f"add sp, sp, #{FRAME}", "ret"]
    return out


def gen_x1():
    s = ScalarState([r for r in GPRS if r != "x0"], "x1")
    body = prologue(False)
    # The state pointer x0 is the base of the loads; the last load replaces it.
    s.free.append("x0")  # after the lanes: the pointer survives the loads
    body += s.load("x0", 0)
    for r in range(24):
        body += s.round(r)
    p = s.take()
    body.append(f"ldr {p}, [sp, #0]")
    body += s.store(p, 0)
    body += epilogue(False)
    return body


def gen_x4():
    body = prologue(True)
    v = VectorState(list(range(32)), "x1")
    body.append("add x2, x0, #200")
    body += v.load("x0", "x2")
    s = ScalarState([r for r in GPRS if r != "x0"], "x1")
    s.free.append("x0")
    body.append("add x0, x0, #400")
    body += s.load("x0", 0)
    for i in range(24):
        if i == 12:
            # State 2 is done: store it and bring in state 3.
            p = s.take()
            body.append(f"ldr {p}, [sp, #0]")
            body.append(f"add {p}, {p}, #400")
            body += s.store(p, 0)
            body.append(f"add {p}, {p}, #200")
            s.give(p)  # last in the free list, so no lane of state 3 lands in it
            body += s.load(p, 0)
        sr = 2 * (i % 12)
        scalar = s.round(sr) + s.round(sr + 1)
        body += interleave(v.round(i), scalar)
    p = s.take()
    body.append(f"ldr {p}, [sp, #0]")
    body.append(f"add {p}, {p}, #600")
    body += s.store(p, 0)
    body.append(f"ldr x0, [sp, #0]")
    body.append("add x2, x0, #200")
    body += v.store("x0", "x2")
    body += epilogue(True)
    return body


def sha3_prologue():
    # Only d8..d15 (the low halves of v8..v15) are callee-saved here.
    return ["stp d8, d9, [sp, #-64]!", "stp d10, d11, [sp, #16]", "stp d12, d13, [sp, #32]",
            "stp d14, d15, [sp, #48]"]


def sha3_epilogue():
    return ["ldp d10, d11, [sp, #16]", "ldp d12, d13, [sp, #32]", "ldp d14, d15, [sp, #48]",
            "ldp d8, d9, [sp], #64", "ret"]


def gen_x1_sha3():
    s = Sha3State("x1", False)
    body = sha3_prologue() + s.load("x0")
    for r in range(24):
        body += s.round(r)
    return body + s.store("x0") + sha3_epilogue()


def gen_x2_sha3():
    s = Sha3State("x1", True)
    body = sha3_prologue() + ["add x2, x0, #200"] + s.load("x0", "x2")
    for r in range(24):
        body += s.round(r)
    return body + s.store("x0", "x2") + sha3_epilogue()


def emit(names, body, doc):
    print()
    for line in doc:
        print(f"// {line}")
    print(".text")
    print(".balign 64")
    for n in names:
        print(f".global {n}")
        print(f".type {n}, %function")
    # The first name is the library's internal entry; the others are exported.
    print(f".hidden {names[0]}")
    for n in names:
        print(f"{n}:")
    for ins in body:
        print(f"    {ins}")
    for n in names:
        print(f".size {n}, .-{names[0]}")


def main():
    print("// Generated by gen_keccak_aarch64.py; do not edit by hand.")
    print("// Keccak-f[1600] for Armv8-A: single state on general-purpose registers,")
    print("// and four states with two in NEON lanes and two on general-purpose")
    print("// registers, interleaved so both units work at once.")
    emit(["vorn_keccak_f1600_x1_scalar", "mlkem_neon_keccak_f1600_x1_scalar_asm",
          "mldsa_neon_keccak_f1600_x1_scalar_asm"], gen_x1(),
         ["void keccak_f1600_x1_scalar(uint64_t state[25], const uint64_t rc[24])"])
    emit(["vorn_keccak_f1600_x4_hybrid", "mlkem_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm",
          "mldsa_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm"], gen_x4(),
         ["void keccak_f1600_x4_hybrid(uint64_t states[100], const uint64_t rc[24])",
          "States 0 and 1 in vector lanes, states 2 and 3 one after the other on",
          "general-purpose registers, two scalar rounds per vector round."])
    print()
    print("// From here on the Armv8.2 SHA-3 instructions; callers check HWCAP_SHA3.")
    print(".arch armv8.2-a+sha3")
    emit(["vorn_keccak_f1600_x1_sha3"], gen_x1_sha3(),
         ["void keccak_f1600_x1_sha3(uint64_t state[25], const uint64_t rc[24])"])
    emit(["vorn_keccak_f1600_x2_sha3"], gen_x2_sha3(),
         ["void keccak_f1600_x2_sha3(uint64_t states[50], const uint64_t rc[24])",
          "Two consecutive states, one per 64-bit lane of the vector registers."])
    print()
    print('.section .note.GNU-stack,"",%progbits')


if __name__ == "__main__":
    sys.exit(main())
