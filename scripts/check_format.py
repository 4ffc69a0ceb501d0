#!/usr/bin/env python3
"""Fails when a C++ source below the given folders differs from what clang-format makes of it.

Usage: check_format.py --clang-format PROGRAM --style FILE FOLDER...
(--style names the .clang-format to apply, so that folders outside the source tree are checked by it.)
"""

import argparse
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clang-format", required=True)
    parser.add_argument("--style", required=True)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    files = sorted(os.path.join(folder, name)
                   for top in args.folders for folder, _, names in os.walk(top)
                   for name in names if name.endswith((".h", ".cpp")))
    if not files:
        print("no sources found below " + ", ".join(args.folders), file=sys.stderr)
        return 1
    result = subprocess.run([args.clang_format, "--dry-run", "-Werror", f"--style=file:{args.style}"] + files)
    if result.returncode != 0:
        return 1
    print(f"{len(files)} sources follow {args.style}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
