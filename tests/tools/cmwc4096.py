#!/usr/bin/env python3
"""Reference for math::RandomUtil: Marsaglia's CMWC4096 with a xorshift128-filled table.

Prints, for each seed, the numerators n (random() == n / 2**32) of chosen draws, as the
table kept in tests/math/RandomUtilTest.cpp.

    python3 tests/tools/cmwc4096.py
"""

M32 = 0xFFFFFFFF


def generator(seed):
    x, y, z, w = seed & M32, 362436069, 521288629, 88675123
    q = []
    for _ in range(4096):
        t = (x ^ (x << 11)) & M32
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & M32
        q.append(w)
    i, c = 4095, 362436
    while True:
        i = (i + 1) % 4096
        t = 18782 * q[i] + c
        c = t >> 32
        x = ((t & M32) + c) & M32
        if x < c:
            x += 1
            c += 1
        q[i] = 0xFFFFFFFE - x
        yield q[i]


DRAWS = [0, 1, 2, 3, 4095, 4096, 4097, 8191, 8192, 100000]
SEEDS = [123456789, 0, 0xFFFFFFFF]

for seed in SEEDS:
    wanted = set(DRAWS)
    values = {}
    for k, n in enumerate(generator(seed)):
        if k in wanted:
            values[k] = n
        if k >= max(DRAWS):
            break
    print("    {%uu, {%s}}," % (seed, ", ".join("%uu" % values[k] for k in DRAWS)))
