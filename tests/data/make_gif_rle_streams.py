#!/usr/bin/env python3
"""Reference GIF code streams for tests/writers/gif_stream_bytes_test.cpp.

A second implementation, in Python, of the writer's run-length code-stream
rules (runs sent through the codes the decoder adds to its own table; the
table reset by a Clear as soon as the count of codes reaches the limit, 9
codes for 1- and 2-bit pixels, 2^size - 2 otherwise, 4093 - 2^size while a
run uses the table). For each case it writes
gif_rle_<name>.bin: the code stream's data sub-blocks exactly as they
follow the code size byte, ending with the zero-length block. The pixels of
a case come from the generator in runs() below, which the test repeats.

Run from this folder: python3 make_gif_rle_streams.py
"""


def runs(kind, code_size, count, seed):
    """The test's pixel pattern as (value, length) runs: a 32-bit LCG,
    values below 2^bits, lengths by kind, cut at count pixels."""
    bits = 1 if code_size == 2 else code_size
    mask = (1 << bits) - 1
    state = seed

    def nxt():
        nonlocal state
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        return state >> 8

    out = []
    total = 0
    while total < count:
        v = nxt() & mask
        if kind == "noise":
            length = 1
        elif kind == "short":
            length = 1 + nxt() % 12
        elif kind == "long":
            length = 1 + nxt() % 3000
        elif kind == "mixed":  # mostly short runs, now and then a very long one
            r = nxt() % 100
            length = 1 + (nxt() % 20000 if r < 3 else nxt() % 6)
        else:  # "huge": one run longer than a whole table of growing codes
            # covers (1 + 2 + ... + 4093 - 2^size pixels), then short runs
            length = 8400000 if total == 0 else 1 + nxt() % 6
        length = min(length, count - total)
        out.append((v, length))
        total += length
    return out


class Stream:
    def __init__(self, code_size):
        self.clear = 1 << code_size
        self.eoi = self.clear + 1
        self.base = self.clear + 2
        self.width0 = code_size + 1
        self.bump0 = self.clear - 1
        self.limit0 = 9 if self.width0 <= 3 else self.clear - 2
        self.max_codes = 4093 - self.clear
        self.bits = 0
        self.nbits = 0
        self.data = bytearray()
        self.reset()
        self.emit(self.clear)
        self.table_pixel = -1

    def reset(self):
        self.width = self.width0
        self.bump = self.bump0
        self.limit = self.limit0
        self.count = 0
        self.table_length = 0
        self.cleared = True

    def emit(self, code):
        self.bits |= code << self.nbits
        self.nbits += self.width
        while self.nbits >= 8:
            self.data.append(self.bits & 0xFF)
            self.bits >>= 8
            self.nbits -= 8

    def clear_table(self):
        self.emit(self.clear)
        self.reset()

    def code(self, c):
        """A code the decoder adds a table entry for."""
        self.cleared = False
        self.emit(c)
        self.count += 1
        if self.count >= self.bump:
            self.width += 1
            self.bump += 1 << (self.width - 1)
        if self.count >= self.limit:
            self.clear_table()

    def back_to_limit(self):
        self.limit = self.limit0
        if self.count >= self.limit:
            self.clear_table()

    def codes_from_clear(self, n):
        """Codes for a run of n from an empty table: 1, 2, 3, ... pixels."""
        m = self.max_codes
        full = m * (m + 1) // 2
        c = (n // full) * m
        n %= full
        if n:
            s = 1
            while s * (s + 1) < 2 * n:
                s += 1
            c += s
        return c

    def from_clear(self, p, n):
        self.limit = self.max_codes
        self.table_pixel = p
        i = 1
        while n > 0:
            if i == 1:
                self.table_length = 1
                self.code(p)
                n -= 1
            elif n >= i:
                self.table_length = i
                self.code(self.base + i - 2)
                n -= i
            elif n == 1:
                self.table_length += 1
                self.code(p)
                n = 0
            else:
                self.table_length += 1
                self.code(self.base + n - 2)
                n = 0
            i = 1 if self.count == 0 else i + 1
        self.back_to_limit()

    def with_table(self, p, n):
        t = self.table_length
        r, rest = divmod(n, t)
        extra = 1 if rest else 0
        if self.count + r + extra > self.max_codes:
            r = self.max_codes - self.count
            rest = n - r * t
            extra = 1 + self.codes_from_clear(rest)
        if 1 + self.codes_from_clear(n) < r + extra:
            self.clear_table()
            self.from_clear(p, n)
            return
        self.limit = self.max_codes
        for _ in range(r):
            self.code(self.base + t - 2)
        if rest:
            if self.cleared:
                self.from_clear(p, rest)
            elif rest == 1:
                self.code(p)
            else:
                self.code(self.base + rest - 2)
        self.back_to_limit()

    def run(self, p, n):
        if n == 1:
            self.code(p)
        elif self.cleared:
            self.from_clear(p, n)
        elif self.table_length < 2 or self.table_pixel != p:
            if 1 + self.codes_from_clear(n) < n:
                self.clear_table()
                self.from_clear(p, n)
            else:
                for _ in range(n):
                    self.code(p)
        else:
            self.with_table(p, n)

    def finish(self):
        self.emit(self.eoi)
        if self.nbits:
            self.data.append(self.bits & 0xFF)
        out = bytearray()
        for i in range(0, len(self.data), 255):
            block = self.data[i:i + 255]
            out.append(len(block))
            out += block
        out.append(0)
        return bytes(out)


def encode(code_size, pattern):
    s = Stream(code_size)
    merged = []
    for v, n in pattern:
        if merged and merged[-1][0] == v:
            merged[-1][1] += n
        else:
            merged.append([v, n])
    for v, n in merged:
        s.run(v, n)
    return s.finish()


# name, code size, pattern, pixel count, seed (the test's table repeats these)
CASES = [
    ("noise2", 2, "noise", 3000, 1),
    ("short2", 2, "short", 20000, 2),
    ("long2", 2, "long", 200000, 3),
    ("noise4", 4, "noise", 3000, 4),
    ("short4", 4, "short", 30000, 5),
    ("mixed4", 4, "mixed", 150000, 6),
    ("noise8", 8, "noise", 3000, 7),
    ("short8", 8, "short", 40000, 8),
    ("mixed8", 8, "mixed", 200000, 9),
    ("huge2", 2, "huge", 8450000, 10),
    ("huge8", 8, "huge", 8450000, 11),
]

if __name__ == "__main__":
    for name, size, kind, count, seed in CASES:
        data = encode(size, runs(kind, size, count, seed))
        with open("gif_rle_%s.bin" % name, "wb") as f:
            f.write(data)
        print(name, len(data))
