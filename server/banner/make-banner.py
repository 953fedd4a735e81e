#!/usr/bin/env python3
"""Draws the default Trovamesh banner (468x60, two frames) and writes it as an animated GIF."""
import struct
import sys

W, H = 468, 60
FONT = {  # 5x7 letters, one string per row
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'V': ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    ' ': ["....."] * 7,
}
PALETTE = [(16, 24, 48), (32, 64, 128), (255, 200, 40), (255, 255, 255)]


def frame(shift):
    px = [[0] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            if ((x + y + shift) // 12) % 2 == 0:
                px[y][x] = 1
    text, scale = "TROVAMESH", 5
    x0 = (W - len(text) * 6 * scale) // 2
    y0 = (H - 7 * scale) // 2
    for i, ch in enumerate(text):
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == '#':
                    for dy in range(scale):
                        for dx in range(scale):
                            px[y0 + r * scale + dy][x0 + (i * 6 + c) * scale + dx] = 2 if shift == 0 else 3
    return [v for row in px for v in row]


def lzw(pixels, min_size=2):
    # Literal codes only, with a clear code before the table would widen: valid GIF LZW at a fixed width.
    clear, end = 1 << min_size, (1 << min_size) + 1
    width = min_size + 1
    limit = (1 << width) - (end + 1) - 1
    codes, run = [clear], 0
    for p in pixels:
        if run == limit:
            codes.append(clear)
            run = 0
        codes.append(p)
        run += 1
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def main(path):
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF1, 0, 0))
    for rgb in PALETTE:
        gif += bytes(rgb)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for shift in (0, 6):
        gif += b"\x21\xF9\x04\x00" + struct.pack("<H", 60) + b"\x00\x00"  # 0.6 s per frame
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        gif += lzw(frame(shift))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "dbanner.gif")
