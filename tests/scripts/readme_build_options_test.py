#!/usr/bin/env python3
"""Fails when the README's list of build options and the options the build offers differ.

Usage: readme_build_options_test.py --readme README.md --cache BUILD/CMakeCache.txt
The build's options are its ORV_ cache entries that a user sets (BOOL and STRING ones; found programs and
internal entries are not options); the README's are the ORV_ names of its "Build options:" paragraph.
"""

import argparse
import re
import sys


def readme_options(text):
    match = re.search(r"^Build options:(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    if match is None:
        return None
    return set(re.findall(r"`(ORV_[A-Z0-9_]+)`", match.group(1)))


def build_options(text):
    return set(re.findall(r"^(ORV_[A-Z0-9_]+):(?:BOOL|STRING)=", text, re.M))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--readme", required=True)
    parser.add_argument("--cache", required=True)
    args = parser.parse_args()
    with open(args.readme, encoding="utf-8") as readme:
        listed = readme_options(readme.read())
    with open(args.cache, encoding="utf-8") as cache:
        offered = build_options(cache.read())
    if listed is None:
        print("the README has no \"Build options:\" paragraph", file=sys.stderr)
        return 1
    if not offered:
        print("the build's cache holds no ORV_ option", file=sys.stderr)
        return 1
    if listed != offered:
        for name in sorted(offered - listed):
            print(f"not in the README: {name}", file=sys.stderr)
        for name in sorted(listed - offered):
            print(f"not an option of the build: {name}", file=sys.stderr)
        return 1
    print(f"the README names the build's {len(offered)} options")
    return 0


if __name__ == "__main__":
    sys.exit(main())
