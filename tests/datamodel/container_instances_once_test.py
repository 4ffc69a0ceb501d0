#!/usr/bin/env python3
"""Checks that the data-model library compiles each container instance once.

Usage: container_instances_once_test.py NM LIBRARY IMPL_HEADER...

Counted, per symbol over the archive's members, are the vtable of every TrevalonObjectsArray,
TrevalonPtr and TrevalonArray instance and its member functions (text symbols, strong 'T' or weak 'W')
that the templates define outside their class bodies, in the Impl headers: exactly what an extern
template declaration keeps an object from compiling. An object that instantiates a container itself
defines the instance's vtable, every virtual member with it, and each other member it calls, so one of
those symbols is then defined by two members or more. Members defined in the class bodies (the
defaulted constructors, the accessors) and the implicit members of nested types are inline: any
object that uses one without inlining it may keep a weak copy, extern template or not, so they are
not counted.
"""

import re
import subprocess
import sys

TEMPLATES = "(?:20TrevalonObjectsArray|11TrevalonPtr|13TrevalonArray)I"
MEMBER = re.compile(r"^_ZN[KVRO]*17TrevalonDataModel" + TEMPLATES)
VTABLE = re.compile(r"^_ZTVN17TrevalonDataModel" + TEMPLATES)
INSTANCE = re.compile(r"^TrevalonDataModel::(TrevalonObjectsArray|TrevalonPtr|TrevalonArray)<")
DEFINITION = re.compile(r"\b(TrevalonObjectsArray|TrevalonPtr|TrevalonArray)<T>::(~?\w+|operator\s*[^\s(]+)\s*\(")


def closing(text, i, open_char, close_char):
    """The index just past the bracket that closes the one before i."""
    depth = 1
    while i < len(text) and depth:
        depth += {open_char: 1, close_char: -1}.get(text[i], 0)
        i += 1
    return i


def out_of_line_members(headers):
    """(template, member name, takes an rvalue) of every member defined outside its class body."""
    found = set()
    for path in headers:
        with open(path, encoding="utf-8") as handle:
            text = handle.read()
        for match in DEFINITION.finditer(text):
            parameters = text[match.end():closing(text, match.end(), "(", ")")]
            found.add((match.group(1), match.group(2).replace(" ", ""), "&&" in parameters))
    return found


def member_of(name):
    """(template, member name, takes an rvalue) of a demangled member name, None for another symbol (a
    member template's specialisation reads "<result> TrevalonDataModel::...")."""
    match = INSTANCE.match(name)
    if not match:
        return None
    i = closing(name, match.end(), "<", ">")
    member, _, parameters = name[i + 2:].partition("(")
    return match.group(1), member.replace(" ", ""), "&&" in parameters


def defined_symbols(nm, library, demangle):
    """(archive member, symbol type, symbol) of every defined symbol, in nm's order."""
    command = [nm, "--defined-only", "-A"] + (["-C"] if demangle else []) + [library]
    text = subprocess.run(command, check=True, capture_output=True, text=True, timeout=120).stdout
    rows = []
    for line in text.splitlines():
        # "library:member:address type name"; the name may hold ':' and blanks.
        location, _, rest = line.partition(" ")
        kind, _, name = rest.partition(" ")
        rows.append((location.split(":")[-2], kind, name))
    return rows


def main(argv):
    nm, library, headers = argv[0], argv[1], argv[2:]
    compiled_once = out_of_line_members(headers)
    if not compiled_once:
        print("the headers define no member outside a class body")
        return 1
    mangled = defined_symbols(nm, library, demangle=False)
    readable = defined_symbols(nm, library, demangle=True)
    if len(mangled) != len(readable):
        print("nm listed the symbols differently with and without demangling")
        return 1
    definers = {}
    for (member, kind, symbol), (_, _, name) in zip(mangled, readable):
        vtable = VTABLE.match(symbol) is not None
        function = kind in ("T", "W") and MEMBER.match(symbol) and member_of(name) in compiled_once
        if vtable or function:
            definers.setdefault(name, set()).add(member)
    if not any(name.startswith("vtable for ") for name in definers):
        print(f"{library} defines no container instance")
        return 1
    twice = sorted((name, sorted(members)) for name, members in definers.items() if len(members) > 1)
    for name, members in twice[:20]:
        print(f"{name} is defined by {len(members)} objects: {', '.join(members[:5])}")
    if twice:
        print(f"{len(twice)} of {len(definers)} container symbols are compiled more than once")
        return 1
    print(f"{len(definers)} container symbols, each compiled once")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
