#!/usr/bin/env python3
"""Generates the C++ classes and enumerations of the data-model schema from its table files.

Usage:
  generate_schema.py --output-dir DIR TABLE_FILE...          write the sources (unchanged files are left alone)
  generate_schema.py --list-outputs --output-dir DIR TABLE_FILE...   print the paths it would write
  generate_schema.py --clang-format PROGRAM --style FILE --output-dir DIR TABLE_FILE...
                                                             the same, laid out by the project's formatter

Each table file <folder>.schema yields DIR/datamodel/schema/<folder>/<Name>.h and .cpp per class and
enumeration; DIR/datamodel/schema/SchemaTypeRegistry.cpp registers every class with the type factory,
and SchemaContainers.h/.cpp declare and compile the container instances. Outputs of an earlier run
that this run no longer makes are deleted. The format is described in README.md beside this script.
The tables are read by schema_tables.py and turned into C++ by schema_emitter.py; schema_layout.py
writes each construct plainly and, with --clang-format, has the formatter lay the sources out. Standard
library only.
"""

import argparse
import os
import sys

from schema_emitter import GENERATED_MARK, outputs
from schema_layout import formatted
from schema_tables import Schema, SchemaError, check, parse_file


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(text)
    os.replace(temporary, path)


def remove_stale(out, files):
    """Deletes what an earlier run wrote and this one did not (a class or table that has gone), so that
    no source can still include it. Only files that carry the generator's mark are touched."""
    top = os.path.join(out, "datamodel", "schema")
    keep = {os.path.normpath(path) for path in files}
    for folder, _, names in os.walk(top, topdown=False):
        for n in names:
            path = os.path.normpath(os.path.join(folder, n))
            if path in keep or not n.endswith((".h", ".cpp", ".tmp")) or not is_generated(path):
                continue
            os.remove(path)
        if folder != top and not os.listdir(folder):
            os.rmdir(folder)


def is_generated(path):
    if os.path.islink(path) or not os.path.isfile(path):
        return False
    with open(path, encoding="utf-8", errors="replace") as handle:
        return handle.readline().startswith(GENERATED_MARK)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--list-outputs", action="store_true")
    parser.add_argument("--stamp", help="file written after every successful run (for the build)")
    parser.add_argument("--clang-format", help="lays the sources out with this program (needs --style)")
    parser.add_argument("--style", help="the .clang-format file that --clang-format applies")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args(argv)
    if args.clang_format and not args.style:
        parser.error("--clang-format needs --style")
    schema = Schema()
    try:
        for path in args.tables:
            parse_file(path, schema)
        check(schema)
        files = outputs(schema, args.output_dir)
    except (SchemaError, OSError) as error:
        print(f"generate_schema.py: {error}", file=sys.stderr)
        return 1
    if args.list_outputs:
        print(";".join(sorted(files)), end="")
        return 0
    try:
        if args.clang_format:
            files = formatted(files, args.clang_format, args.style)
        for path, text in files.items():
            write_if_changed(path, text)
        remove_stale(args.output_dir, files)
    except OSError as error:
        print(f"generate_schema.py: {error}", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as handle:
            handle.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
