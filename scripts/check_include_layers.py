#!/usr/bin/env python3
"""Fails when a library file includes a header of a layer above its own.

The layers, lowest first, and what each may include besides itself:

    diagnostics                                          (nothing)
    datamodel core < datamodel persistence < datamodel schema   (diagnostics)
    process < package                                    (diagnostics)
    api types                                            (diagnostics)
    Solver           package, the data model, api types (and all below them)
    api entry        everything above

"api types" are the public types the solve layer builds on (setup, result, callback interfaces); the
entry (`execute` and the other free functions) is the rest of api/. tools/, tests/ and bench/ sit on
top and may include anything, so they are not read.

An include is placed by its path, whether the header is in the source tree or generated into the build
tree, so a generated header included from the wrong layer fails like any other; generated headers are
read as well when their folder is given. An include that names no layer folder and is no file beside
its includer fails too, until it is placed in GENERATED_AT_ROOT.

Every layer below the api entry is also kept apart by the build, which gives each only its own include
root and those of the layers below it, and links each alone against those (the DataModelLayers and
Layers tests show both). A source file is compiled in its own layer's context, so an include in it
that is written from the roots and names a header of the source tree outside api/ cannot reach up
without failing to build: such includes are left to the build. This check reads what the roots cannot
see:
- every include of a header, which is compiled in its includers' contexts, where more may be seen;
- an include found beside its includer, or written with "..", which the roots do not confine;
- a generated header: the schema and the layers above it see the whole generated folder;
- a header of api/, where the api types and the entry share one folder and so one root.

Usage: check_include_layers.py --source DIR [--generated DIR]
"""

import argparse
import os
import posixpath
import re
import sys

# Layer name -> the layers directly below it; what a layer may include is the closure.
LAYERS = {
    "diagnostics": [],
    "datamodel core": ["diagnostics"],
    "datamodel persistence": ["datamodel core"],
    "datamodel schema": ["datamodel persistence"],
    "process": ["diagnostics"],
    "package": ["process"],
    "api types": ["diagnostics"],
    "Solver": ["package", "datamodel schema", "api types"],
    "api entry": ["Solver"],
}

# Folder prefixes and their layers; the longest prefix that matches wins.
FOLDERS = {
    "diagnostics/": "diagnostics",
    "datamodel/core/": "datamodel core",
    "datamodel/persistence/": "datamodel persistence",
    "datamodel/schema/": "datamodel schema",
    "process/": "process",
    "package/": "package",
    "Solver/": "Solver",
    "api/": "api entry",
}

# The files of api/ that make the public types (the rest of api/ is the entry).
API_TYPES = {
    "api/Export.h",
    "api/ExecutionResult.h", "api/ExecutionResult.cpp",
    "api/ExecutionSetup.h", "api/ExecutionSetup.cpp",
    "api/SimulationComputeManager.h", "api/SimulationComputeManager.cpp",
    "api/TRUVOEvents.h", "api/TRUVOEvents.cpp",
    "api/TRUVOProgressReport.h", "api/TRUVOProgressReport.cpp",
}

# Headers the build generates at the root of its generated folder.
GENERATED_AT_ROOT = {
    "BuildInfo.h": "api entry",
}

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc")
# The files the build compiles in their own layer's context; the rest are included into others.
COMPILED_ALONE = (".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def allowed_layers(layer):
    allowed = {layer}
    pending = list(LAYERS[layer])
    while pending:
        lower = pending.pop()
        if lower not in allowed:
            allowed.add(lower)
            pending.extend(LAYERS[lower])
    return allowed


def layer_of(path):
    """The layer of a path relative to the source or generated root, or None."""
    if path in API_TYPES:
        return "api types"
    best = None
    for prefix, layer in FOLDERS.items():
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def resolve(roots, includer, written, quoted):
    """The included path relative to the roots and whether it was found beside its includer: a quoted
    include is looked for there first, as the compiler does; otherwise it is taken from the roots."""
    if quoted:
        beside = posixpath.normpath(posixpath.join(posixpath.dirname(includer), written))
        if any(os.path.isfile(os.path.join(root, beside)) for root in roots):
            return beside, True
    return posixpath.normpath(written), False


def left_to_the_build(relative, written, target, target_layer, beside, generated_roots):
    """Whether the include roots of the includer's own layer decide this include when it is built."""
    return (relative.endswith(COMPILED_ALONE) and not beside and target == written
            and target_layer is not None and not target.startswith("api/")
            and not any(os.path.isfile(os.path.join(root, target)) for root in generated_roots))


def library_files(root):
    for prefix in sorted(FOLDERS):
        top = os.path.join(root, prefix)
        for folder, subfolders, names in os.walk(top):
            subfolders.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def check(roots):
    """Returns the failures: text lines."""
    failures = []
    for root in roots:
        for relative, full in library_files(root):
            layer = layer_of(relative)
            if layer is None:
                continue
            allowed = allowed_layers(layer)
            with open(full, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    bracket, written = match.groups()
                    target, beside = resolve(roots, relative, written, bracket == '"')
                    target_layer = layer_of(target)
                    if left_to_the_build(relative, written, target, target_layer, beside, roots[1:]):
                        continue
                    if target_layer is None:
                        if bracket == "<":
                            continue  # a system or third-party header
                        target_layer = GENERATED_AT_ROOT.get(target)
                        if target_layer is None:
                            failures.append(f"{relative}:{number}: includes \"{written}\", which belongs to "
                                            f"no layer (a generated header is placed in GENERATED_AT_ROOT)")
                            continue
                    if target_layer in allowed:
                        continue
                    failures.append(f"{relative}:{number}: {layer} includes {target} ({target_layer}), "
                                    f"a layer it may not include; it may include: " + ", ".join(sorted(allowed)))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--generated")
    args = parser.parse_args()
    roots = [args.source] + ([args.generated] if args.generated else [])
    failures = check(roots)
    for line in failures:
        print("error: " + line)
    if failures:
        print(f"{len(failures)} include(s) reach above their layer", file=sys.stderr)
        return 1
    print("every include stays within its layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
