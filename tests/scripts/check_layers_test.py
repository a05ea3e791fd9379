#!/usr/bin/env python3
"""Runs scripts/check-layers over small trees, one per row, and checks its verdict."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

TABLE = """
platform/base  [os]      :
platform/ui    [os] [qt] : platform/base
shared/low               : platform/base
shared/high              : shared/low
game/ui        [qt]      : shared/high platform/ui
bench/*        [os] [qt] : shared/* platform/* tests/support
tests/support  [os] [qt] : *
tests          [os] [qt] : *
os-exception shared/low/Legacy.cpp
"""

# name, file, its text, expected exit code, a text the report must hold
ROWS = [
    ("an include one layer down", "shared/high/A.cpp", '#include "shared/low/B.h"\n', 0, ""),
    ("an include two layers down", "game/ui/A.cpp", '#include "shared/low/B.h"\n', 0, ""),
    ("an include of the file's own folder", "shared/low/A.cpp", '#include "shared/low/B.h"\n#include "C.h"\n', 0, ""),
    ("an include upwards", "shared/low/A.cpp", '#include "shared/high/B.h"\n', 1,
     'shared/low/A.cpp:1: shared/low may not include shared/high'),
    ("an include sideways in a commented line's place", "shared/high/A.cpp", '// x\n  #  include "game/ui/B.h"\n',
     1, "shared/high/A.cpp:2:"),
    ("a system header in portable code", "shared/high/A.cpp", "#include <vector>\n#include <sys/stat.h>\n", 1,
     "<sys/stat.h>"),
    ("a system header in a listed exception", "shared/low/Legacy.cpp", "#include <unistd.h>\n", 0, ""),
    ("a system header in the platform", "platform/base/A.cpp", "#include <pthread.h>\n", 0, ""),
    ("Qt in portable code", "shared/high/A.cpp", "#include <QString>\n", 1, "Qt header <QString>"),
    ("Qt in a UI folder", "game/ui/A.cpp", "#include <QWidget>\n", 0, ""),
    ("a folder with no line", "game/other/A.cpp", '#include "shared/low/B.h"\n', 1, "no line in scripts/layers.txt"),
    ("an include of a folder with no line", "shared/high/A.cpp", '#include "shared/other/B.h"\n', 1,
     '"shared/other/B.h" lies in a folder with no line'),
    ("a benchmark using the test-support library", "bench/x/A.cpp", '#include "tests/support/B.h"\n', 0, ""),
    ("a benchmark including a test's own file", "bench/x/A.cpp", '#include "tests/low/B.h"\n', 1,
     "bench/x may not include tests"),
    ("a test including anything", "tests/low/A.cpp", '#include "game/ui/B.h"\n#include <unistd.h>\n', 0, ""),
]


def run_row(name, path, text, expected, needle):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "scripts"))
        with open(os.path.join(root, "scripts", "layers.txt"), "w") as f:
            f.write(TABLE)
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        report = done.stdout + done.stderr
        if done.returncode != expected or needle not in report:
            print(f"FAILED: {name}: exit {done.returncode}, expected {expected}\n{report}")
            return False
        return True


def main():
    results = [run_row(*row) for row in ROWS]
    print(f"{results.count(True)} of {len(ROWS)} rows passed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
