#!/usr/bin/env python3
"""Counts the positions a book holds after every legal line up to a ply is added.

A book keeps one node per position and last mover, whatever the path, and treats
the four symmetries that keep the start position (identity, half turn and the two
diagonal reflections) as the same position. Without passes (none happen in the
first plies) the ply fixes the last mover, so the count is the root plus the
number of symmetry classes of the positions of plies 1..N.

Prints "N count" for N = 1..max (default 6). Written independently of the C++ code.
"""
import sys

DIRS = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]


def moves(own, other):
    result = []
    for r in range(8):
        for c in range(8):
            if (r, c) in own or (r, c) in other:
                continue
            flips = set()
            for dr, dc in DIRS:
                run = []
                rr, cc = r + dr, c + dc
                while (rr, cc) in other:
                    run.append((rr, cc))
                    rr, cc = rr + dr, cc + dc
                if run and (rr, cc) in own:
                    flips.update(run)
            if flips:
                result.append(((r, c), flips))
    return result


SYMMETRIES = [
    lambda r, c: (r, c),
    lambda r, c: (7 - r, 7 - c),
    lambda r, c: (c, r),
    lambda r, c: (7 - c, 7 - r),
]


def canonical(black, white):
    forms = []
    for f in SYMMETRIES:
        forms.append((tuple(sorted(f(*s) for s in black)), tuple(sorted(f(*s) for s in white))))
    return min(forms)


def main():
    top = int(sys.argv[1]) if len(sys.argv) > 1 else 6
    black = frozenset({(3, 4), (4, 3)})
    white = frozenset({(3, 3), (4, 4)})
    level = {canonical(black, white): (black, white)}
    total = 1
    black_to_move = True
    for ply in range(1, top + 1):
        nxt = {}
        for b, w in level.values():
            own, other = (b, w) if black_to_move else (w, b)
            for square, flips in moves(own, other):
                o2 = frozenset(own | flips | {square})
                t2 = frozenset(other - flips)
                nb, nw = (o2, t2) if black_to_move else (t2, o2)
                key = canonical(nb, nw)
                if key not in nxt:
                    nxt[key] = (nb, nw)
        total += len(nxt)
        print(ply, total)
        level = nxt
        black_to_move = not black_to_move


if __name__ == "__main__":
    main()
