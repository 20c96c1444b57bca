#!/usr/bin/env python3
"""An implementation of SipHash-c-d written apart from the C++ one, to produce and check test vectors.

  siphash_vectors.py            print the vectors the C++ test holds
  siphash_vectors.py --check    check this implementation against outside references and exit
"""
import os
import struct
import subprocess
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c, d, key, message, wide=False):
    """Returns the output bytes (8 or 16), as the reference implementation writes them."""
    k0, k1 = struct.unpack("<QQ", key)
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    if wide:
        v[1] ^= 0xEE
    padded = message + b"\0" * (7 - len(message) % 8) + bytes([len(message) & 0xFF])
    for (m,) in struct.iter_unpack("<Q", padded):
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xEE if wide else 0xFF
    for _ in range(d):
        v = sipround(v)
    out = struct.pack("<Q", v[0] ^ v[1] ^ v[2] ^ v[3])
    if wide:
        v[1] ^= 0xDD
        for _ in range(d):
            v = sipround(v)
        out += struct.pack("<Q", v[0] ^ v[1] ^ v[2] ^ v[3])
    return out


KEY = bytes(range(16))


def check():
    # The example of the SipHash paper (appendix A): key 00..0f, message 00..0e.
    assert siphash(2, 4, KEY, bytes(range(15))) == struct.pack("<Q", 0xA129CA6149BE45E5)
    # The first vectors of the reference implementation, well known.
    assert siphash(2, 4, KEY, b"") == struct.pack("<Q", 0x726FDB47DD0E0E31)
    assert siphash(2, 4, KEY, bytes([0])) == struct.pack("<Q", 0x74F839C593DC67FD)
    # CPython hashes bytes with SipHash-1-3 and a zero key when PYTHONHASHSEED=0.
    if sys.hash_info.algorithm == "siphash13":
        messages = [bytes(range(n)) for n in range(1, 40)] + [b"/index.html", b"/tray.html"]
        code = "import sys\nfor m in sys.stdin.read().split():\n print(hash(bytes.fromhex(m)))"
        env = dict(os.environ, PYTHONHASHSEED="0")
        run = subprocess.run([sys.executable, "-c", code], input=" ".join(m.hex() for m in messages),
                             capture_output=True, text=True, env=env, check=True)
        for m, got in zip(messages, run.stdout.split()):
            (want,) = struct.unpack("<q", siphash(1, 3, bytes(16), m))
            if want == -1:
                want = -2
            assert int(got) == want, m
    print("siphash_vectors: ok")


def main():
    if sys.argv[1:] == ["--check"]:
        check()
        return
    for c, d in ((2, 4), (1, 3)):
        for wide in (False, True):
            print(f"// SipHash-{c}-{d}, {128 if wide else 64}-bit")
            for n in range(64):
                print("\"" + siphash(c, d, KEY, bytes(range(n)), wide).hex() + "\",")


if __name__ == "__main__":
    main()
