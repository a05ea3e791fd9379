#!/usr/bin/env python3
"""Draws the board and record pictures the desktop-link tests read.

Run from this folder: python3 make_pictures.py (needs python3-pil and the URW
base fonts). The pictures are committed; this script documents how they were made.
"""
from PIL import Image, ImageDraw, ImageFont

CELL = 50
GREEN = (0, 128, 64)
LINE = (0, 60, 30)
BLACK = (16, 16, 16)
WHITE = (240, 240, 240)
import os
# A narrow face: the digit reader takes a glyph more than twice as high as wide for "1".
FONT = os.environ.get("FONT", "/usr/share/fonts/X11/Type1/NimbusSansNarrow-Bold.pfb")

DIRS = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]


def start():
    b = [0] * 64
    b[27] = b[36] = 2  # D4, E5 white
    b[28] = b[35] = 1  # E4, D5 black
    return b


def flips(b, sq, colour):
    if b[sq]:
        return []
    out = []
    r0, c0 = divmod(sq, 8)
    for dr, dc in DIRS:
        r, c, run = r0 + dr, c0 + dc, []
        while 0 <= r < 8 and 0 <= c < 8 and b[r * 8 + c] == 3 - colour:
            run.append(r * 8 + c)
            r, c = r + dr, c + dc
        if run and 0 <= r < 8 and 0 <= c < 8 and b[r * 8 + c] == colour:
            out += run
    return out


def play(b, sq, colour):
    f = flips(b, sq, colour)
    assert f, (sq, colour)
    b[sq] = colour
    for s in f:
        b[s] = colour


def board_image(cells, size=8 * CELL, marks=None):
    cell = size // 8
    img = Image.new("RGB", (size, size), GREEN)
    d = ImageDraw.Draw(img)
    # Tiny diagrams are drawn without grid lines.
    for i in range(9 if cell >= 20 else 0):
        d.line([(i * cell, 0), (i * cell, size)], fill=LINE)
        d.line([(0, i * cell), (size, i * cell)], fill=LINE)
    for sq, v in enumerate(cells):
        if not v:
            continue
        r, c = divmod(sq, 8)
        m = max(1, cell // 8)
        d.ellipse([c * cell + m, r * cell + m, c * cell + cell - m, r * cell + cell - m],
                  fill=BLACK if v == 1 else WHITE)
    for sq, (text, colour) in (marks or {}).items():
        r, c = divmod(sq, 8)
        font = ImageFont.truetype(FONT, cell * 2 // 5)
        l, t, rr, bb = d.textbbox((0, 0), text, font=font)
        x = c * cell + (cell - (rr - l)) // 2 - l
        y = r * cell + (cell - (bb - t)) // 2 - t
        d.text((x, y), text, fill=colour, font=font)
    return img


def game(count):
    """The first count moves of a game in which each side plays its legal move with
    the most flips (the lowest square on a tie); black first, no passes."""
    b = start()
    out = []
    colour = 1
    for _ in range(count):
        moves = [(len(flips(b, sq, colour)), -sq) for sq in range(64) if flips(b, sq, colour)]
        assert moves
        sq = -max(moves)[1]
        play(b, sq, colour)
        out.append(sq)
        colour = 3 - colour
    return out


def record(count):
    b = start()
    shown = start()
    numbers = {}
    colour = 1
    for i, sq in enumerate(game(count)):
        play(b, sq, colour)
        shown[sq] = colour
        numbers[sq] = i + 1
        colour = 3 - colour
    # A diagram shows each numbered disc in the colour of the side that played it.
    marks = {sq: (str(n), WHITE if shown[sq] == 1 else BLACK) for sq, n in numbers.items()}
    return board_image(shown, marks=marks)


def main():
    board_image(start()).save("board-start.png")
    b = start()
    for i, sq in enumerate(game(9)):
        play(b, sq, 1 if i % 2 == 0 else 2)
    board_image(b).save("board-midgame.png")
    # The same position drawn small: cells of 6 pixels.
    board_image(b, size=48).save("board-small.png")
    board_image([0] * 64).save("board-empty.png")
    record(0).save("record-start.png")
    record(9).save("record-9.png")
    record(24).save("record-24.png")


if __name__ == "__main__":
    main()
