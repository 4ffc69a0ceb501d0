#!/usr/bin/env python3
"""Generates the C++ classes and enumerations of the data-model schema from its table files.

Usage:
  generate_schema.py --output-dir DIR TABLE_FILE...          write the sources (unchanged files are left alone)
  generate_schema.py --list-outputs --output-dir DIR TABLE_FILE...   print the paths it would write

Each table file <folder>.schema yields DIR/datamodel/schema/<folder>/<Name>.h and .cpp per class and
enumeration; DIR/datamodel/schema/SchemaTypeRegistry.cpp registers every class with the type factory.
The format is described in README.md beside this script. Standard library only.
"""

import argparse
import os
import re
import sys

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "constexpr", "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected", "public",
    "register", "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
    "throw", "true", "try", "typedef", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "while", "xor", "NAN", "INFINITY", "EOF", "NULL",
}
# Names an enumerator may not take because the enumeration base already uses them.
ENUM_RESERVED = {"value", "setValue", "toName", "parse", "highestValue", "registerUnknownName",
                 "unknownName", "stripNamespace", "parseWithNames", "nameWithNames", "className"}

ROOT_CLASSES = {
    "TrevalonUniqueObject": "datamodel/core/TrevalonUniqueObject.h",
    "TrevalonUniqueFileObject": "datamodel/core/TrevalonUniqueFileObject.h",
}

# Plain property types: C++ type, default initialiser (None: default-constructed), whether a setter
# exists, how the getter returns.
PLAIN_TYPES = {
    "string": ("std::string", None, "<string>", "ref"),
    "idref": ("TrevalonUniqueId", "TrevalonUniqueId::Undefined()", "datamodel/core/TrevalonUniqueId.h", "ref"),
    "bool": ("bool", "false", None, "value"),
    "int8": ("int8_t", "0", "<cstdint>", "value"),
    "uint8": ("uint8_t", "0", "<cstdint>", "value"),
    "int16": ("int16_t", "0", "<cstdint>", "value"),
    "uint16": ("uint16_t", "0", "<cstdint>", "value"),
    "int32": ("int32_t", "0", "<cstdint>", "value"),
    "uint32": ("uint32_t", "0", "<cstdint>", "value"),
    "int64": ("int64_t", "0", "<cstdint>", "value"),
    "uint64": ("uint64_t", "0", "<cstdint>", "value"),
    "float": ("float", "0.0f", None, "value"),
    "double": ("double", "0.0", None, "value"),
    "json": ("TrevalonJson", None, "datamodel/persistence/TrevalonJson.h", "ref"),
    "version": ("TrevalonVersion", "TrevalonVersion::current()", "datamodel/persistence/TrevalonVersion.h", "ref"),
    "datetime": ("TrevalonDateTime", None, "datamodel/core/TrevalonDateTime.h", "copy"),
}
# Member types without setters: C++ template or type, header.
OBJECT_TYPES = {
    "objects": ("TrevalonObjectsArray", "datamodel/core/TrevalonObjectsArray.h"),
    "values": ("TrevalonArray", "datamodel/core/TrevalonArray.h"),
    "pointer": ("TrevalonPtr", "datamodel/core/TrevalonPtr.h"),
    "externalserializer": ("ExternalSerializer", "datamodel/persistence/ExternalSerializer.h"),
    "binary": ("BinarySerializer", "datamodel/persistence/BinarySerializer.h"),
    "externalfile": ("ExternalFile", "datamodel/persistence/ExternalFile.h"),
}
# Element types of values arrays besides enumerations.
VALUE_ELEMENTS = {
    "bool": ("bool", None),
    "float": ("float", None),
    "double": ("double", None),
    "int64": ("int64_t", "<cstdint>"),
    "string": ("std::string", "<string>"),
    "idref": ("TrevalonUniqueId", "datamodel/core/TrevalonUniqueId.h"),
}


class SchemaError(Exception):
    pass


def tokenize(line, where):
    """Splits a line into words and quoted texts; '#' outside quotes starts a comment."""
    tokens, comment, i = [], None, 0
    while i < len(line):
        c = line[i]
        if c in " \t":
            i += 1
        elif c == "#":
            comment = line[i + 1:].strip()
            break
        elif c == '"':
            j, text = i + 1, []
            while True:
                if j >= len(line):
                    raise SchemaError(f"{where}: unterminated quoted text")
                if line[j] == "\\" and j + 1 < len(line):
                    text.append(line[j + 1])
                    j += 2
                elif line[j] == '"':
                    break
                else:
                    text.append(line[j])
                    j += 1
            tokens.append(Quoted("".join(text)))
            i = j + 1
        else:
            j = i
            while j < len(line) and line[j] not in " \t#\"":
                j += 1
            tokens.append(line[i:j])
            i = j
    return tokens, comment


class Quoted(str):
    """A token that was written in double quotes."""


class Enum:
    def __init__(self, name, folder, where):
        self.name, self.folder, self.where = name, folder, where
        self.values = []  # (value, name, identifier)
        self.aliases = []  # (value, spelling)
        self.start = 0
        self.highest = None
        self.doc = []

    def highest_value(self):
        if self.highest is not None:
            return self.highest
        return max(v for v, _, _ in self.values)

    def identifier_of(self, name):
        for _, n, ident in self.values:
            if n == name or ident == name:
                return ident
        return None


class ExternalEnum(Enum):
    """An enumeration written by hand (a TrevalonEnum with an int32_t constructor) that tables may use."""

    def __init__(self, name, header, where):
        super().__init__(name, None, where)
        self.header = header

    def identifier_of(self, name):
        return name if IDENTIFIER.match(name) else None


class Property:
    def __init__(self, key, where):
        self.key, self.where = key, where
        self.ident = key.rstrip(" ")
        self.type = None  # word of the vocabulary
        self.arg = None  # element or class name
        self.default = None  # token of the constructor default
        self.table_default = None
        self.typecode = False
        self.setter = True
        self.forced_setter = False  # a type code that code may still change
        self.comment = None


class Class:
    def __init__(self, name, base, folder, where):
        self.name, self.base, self.folder, self.where = name, base, folder, where
        self.properties = []
        self.codes = []  # (property key, enumerator name)
        self.code_constructors = []  # (key of an inherited type code, where): it takes that code too
        self.includes = []
        self.declares = []
        self.second_bases = []  # (name, header)
        self.register = True
        self.doc = []


class External:
    def __init__(self, name, header, register):
        self.name, self.header, self.register = name, header, register


class Schema:
    def __init__(self):
        self.enums = {}
        self.classes = {}
        self.externals = {}
        self.order = []  # names in definition order

    def kind_of(self, name):
        if name in self.enums:
            return "enum"
        if name in self.classes or name in self.externals or name in ROOT_CLASSES:
            return "class"
        return None


def parse_file(path, schema):
    folder = os.path.splitext(os.path.basename(path))[0]
    if not IDENTIFIER.match(folder):
        raise SchemaError(f"{path}: the file name must be a folder name")
    current = None
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            where = f"{path}:{number}"
            verbatim = re.match(r"^\s*(declare|include|doc)(\s+(.*))?$", raw.rstrip("\n"))
            if verbatim and current is not None:
                # C++ text is taken as written: quotes and '#' in it are no table syntax.
                text = (verbatim.group(3) or "").strip()
                if verbatim.group(1) == "doc":
                    current.doc.append(text)
                elif isinstance(current, Enum):
                    raise SchemaError(f"{where}: an enumeration takes no {verbatim.group(1)} lines")
                elif verbatim.group(1) == "declare":
                    current.declares.append(text)
                else:
                    current.includes.append(text)
                continue
            tokens, comment = tokenize(raw.rstrip("\n"), where)
            if not tokens:
                continue
            word = tokens[0]
            if current is None:
                if word == "enum":
                    if len(tokens) != 2:
                        raise SchemaError(f"{where}: expected 'enum Name'")
                    current = Enum(tokens[1], folder, where)
                elif word == "class":
                    if len(tokens) == 2:
                        base = "TrevalonUniqueObject"
                    elif len(tokens) == 4 and tokens[2] == ":":
                        base = tokens[3]
                    else:
                        raise SchemaError(f"{where}: expected 'class Name : Base'")
                    current = Class(tokens[1], base, folder, where)
                elif word == "external" and len(tokens) > 1 and tokens[1] == "enum":
                    if len(tokens) != 4 or not isinstance(tokens[3], Quoted):
                        raise SchemaError(f'{where}: expected \'external enum Name "header"\'')
                    define(schema, tokens[2], ExternalEnum(tokens[2], str(tokens[3]), where), where)
                elif word == "external":
                    if len(tokens) not in (3, 4) or not isinstance(tokens[2], Quoted):
                        raise SchemaError(f'{where}: expected \'external Name "header" [register]\'')
                    register = len(tokens) == 4
                    if register and tokens[3] != "register":
                        raise SchemaError(f"{where}: unknown word {tokens[3]!r}")
                    define(schema, tokens[1], External(tokens[1], str(tokens[2]), register), where)
                else:
                    raise SchemaError(f"{where}: expected enum, class or external, found {word!r}")
                continue
            if word == "end":
                define(schema, current.name, current, current.where)
                current = None
            elif isinstance(current, Enum):
                parse_enum_line(current, tokens, where)
            else:
                parse_class_line(current, tokens, comment, raw, where)
    if current is not None:
        raise SchemaError(f"{current.where}: missing 'end'")


def define(schema, name, item, where):
    if not IDENTIFIER.match(name):
        raise SchemaError(f"{where}: {name!r} is not a C++ name")
    if name in schema.enums or name in schema.classes or name in schema.externals or name in ROOT_CLASSES:
        raise SchemaError(f"{where}: {name} is defined twice")
    if isinstance(item, Enum):
        schema.enums[name] = item
    elif isinstance(item, Class):
        schema.classes[name] = item
    else:
        schema.externals[name] = item
    schema.order.append(name)


def parse_int(token, where):
    try:
        return int(token, 10)
    except ValueError:
        raise SchemaError(f"{where}: {token!r} is not a number") from None


def parse_enum_line(enum, tokens, where):
    word = tokens[0]
    if word == "start":
        enum.start = parse_int(tokens[1], where)
    elif word == "highest":
        enum.highest = parse_int(tokens[1], where)
    elif word == "alias":
        if len(tokens) != 3:
            raise SchemaError(f"{where}: expected 'alias Value Spelling'")
        enum.aliases.append((parse_int(tokens[1], where), str(tokens[2])))
    else:
        value = parse_int(word, where)
        if len(tokens) == 2:
            name, ident = str(tokens[1]), str(tokens[1])
        elif len(tokens) == 4 and tokens[2] == "as":
            name, ident = str(tokens[1]), tokens[3]
        else:
            raise SchemaError(f"{where}: expected 'Value Name [as Identifier]'")
        if not IDENTIFIER.match(ident) or ident in CPP_KEYWORDS or ident in ENUM_RESERVED or ident == enum.name:
            raise SchemaError(f"{where}: {ident!r} cannot name an enumerator; add 'as Identifier'")
        if any(v == value for v, _, _ in enum.values):
            raise SchemaError(f"{where}: value {value} is listed twice")
        if any(i == ident for _, _, i in enum.values):
            raise SchemaError(f"{where}: enumerator {ident} is listed twice")
        enum.values.append((value, name, ident))


def parse_class_line(cls, tokens, comment, raw, where):
    word = tokens[0]
    if isinstance(word, Quoted):
        cls.properties.append(parse_property(tokens, comment, where))
    elif word == "code":
        if len(tokens) != 3:
            raise SchemaError(f"{where}: expected 'code \"Property\" Enumerator'")
        cls.codes.append((str(tokens[1]), str(tokens[2]), where))
    elif word == "base":
        if len(tokens) != 3 or not isinstance(tokens[2], Quoted):
            raise SchemaError(f'{where}: expected \'base Name "header"\'')
        cls.second_bases.append((tokens[1], str(tokens[2])))
    elif word == "codeconstructors":
        if len(tokens) != 2 or not isinstance(tokens[1], Quoted):
            raise SchemaError(f'{where}: expected \'codeconstructors "Property"\'')
        cls.code_constructors.append((str(tokens[1]), where))
    elif word == "noregister":
        cls.register = False
    else:
        raise SchemaError(f"{where}: unknown line {word!r}")


def parse_property(tokens, comment, where):
    prop = Property(str(tokens[0]), where)
    prop.comment = comment
    rest = list(tokens[1:])
    if not rest:
        raise SchemaError(f"{where}: property without a type")
    prop.type = rest.pop(0)
    if prop.type in ("object", "objects", "values", "pointer", "enum"):
        if not rest:
            raise SchemaError(f"{where}: {prop.type} needs its element type")
        prop.arg = rest.pop(0)
    elif prop.type not in PLAIN_TYPES and prop.type not in OBJECT_TYPES:
        raise SchemaError(f"{where}: unknown type {prop.type!r}")
    while rest:
        word = rest.pop(0)
        if word == "=":
            if not rest:
                raise SchemaError(f"{where}: '=' without a value")
            prop.default = rest.pop(0)
        elif word == "tabledefault":
            if not rest or not isinstance(rest[0], Quoted):
                raise SchemaError(f'{where}: expected tabledefault "text"')
            prop.table_default = str(rest.pop(0))
        elif word == "typecode":
            prop.typecode = True
        elif word == "nosetter":
            prop.setter = False
        elif word == "setter":
            prop.forced_setter = True
        elif word == "as":
            if not rest:
                raise SchemaError(f"{where}: 'as' without an identifier")
            prop.ident = rest.pop(0)
        else:
            raise SchemaError(f"{where}: unknown word {word!r}")
    if not IDENTIFIER.match(prop.ident) or prop.ident in CPP_KEYWORDS:
        raise SchemaError(f"{where}: key {prop.key!r} gives no C++ name; add 'as Identifier'")
    if prop.type in OBJECT_TYPES or prop.type in ("object", "version") or prop.typecode:
        prop.setter = False
    if prop.typecode and prop.type != "enum":
        raise SchemaError(f"{where}: a type code must be an enumeration")
    if prop.forced_setter:
        if not prop.typecode:
            raise SchemaError(f"{where}: 'setter' only gives a type code its setter back")
        prop.setter = True
    return prop


# ----- checks -----------------------------------------------------------------------------------------

def ancestors(schema, cls):
    """The generated base classes of cls, nearest first."""
    chain, base = [], cls.base
    while base in schema.classes:
        if base in (c.name for c in chain) or base == cls.name:
            raise SchemaError(f"{cls.where}: the bases of {cls.name} form a cycle")
        chain.append(schema.classes[base])
        base = schema.classes[base].base
    if base not in ROOT_CLASSES and base not in schema.externals:
        raise SchemaError(f"{cls.where}: unknown base {base}")
    return chain


def check(schema):
    for cls in schema.classes.values():
        chain = ancestors(schema, cls)
        seen = {"Id"}
        for c in reversed([cls] + chain):
            for p in c.properties:
                if p.key in seen:
                    raise SchemaError(f"{p.where}: {p.key!r} occurs twice in the chain of {cls.name}")
                seen.add(p.key)
        idents = set()
        for p in cls.properties:
            if p.ident in idents:
                raise SchemaError(f"{p.where}: two properties of {cls.name} are named {p.ident}")
            idents.add(p.ident)
            check_property(schema, cls, p)
        for key, where in cls.code_constructors:
            prop = find_property(schema, cls, key)
            if prop is None or not prop.typecode:
                raise SchemaError(f"{where}: {cls.name} has no type code {key!r}")
            if prop in cls.properties:
                raise SchemaError(f"{where}: {cls.name} takes its own type code {key!r} already")
        for key, enumerator, where in cls.codes:
            prop = find_property(schema, cls, key)
            if prop is None or prop.type != "enum":
                raise SchemaError(f"{where}: {cls.name} has no enumeration property {key!r}")
            if schema.enums[prop.arg].identifier_of(enumerator) is None:
                raise SchemaError(f"{where}: {prop.arg} has no value {enumerator}")
    for enum in schema.enums.values():
        if isinstance(enum, ExternalEnum):
            continue
        if not enum.values:
            raise SchemaError(f"{enum.where}: {enum.name} has no values")
        if enum.highest is not None and enum.highest < max(v for v, _, _ in enum.values):
            raise SchemaError(f"{enum.where}: highest {enum.highest} is below a value of {enum.name}")
        for value, _ in enum.aliases:
            if not any(v == value for v, _, _ in enum.values):
                raise SchemaError(f"{enum.where}: alias of value {value}, which has no name")


def find_property(schema, cls, key):
    for c in [cls] + ancestors(schema, cls):
        for p in c.properties:
            if p.key == key:
                return p
    return None


def check_property(schema, cls, p):
    if p.type == "enum" and p.arg not in schema.enums:
        raise SchemaError(f"{p.where}: unknown enumeration {p.arg}")
    if p.type in ("object", "objects", "pointer") and schema.kind_of(p.arg) != "class":
        raise SchemaError(f"{p.where}: unknown class {p.arg}")
    if p.type == "values" and p.arg not in VALUE_ELEMENTS and p.arg not in schema.enums:
        raise SchemaError(f"{p.where}: a values array cannot hold {p.arg}")
    if p.default is not None:
        if p.type == "enum":
            if schema.enums[p.arg].identifier_of(p.default) is None:
                raise SchemaError(f"{p.where}: {p.arg} has no value {p.default}")
        elif p.type not in PLAIN_TYPES or p.type in ("json", "idref", "version", "datetime"):
            raise SchemaError(f"{p.where}: a {p.type} property takes no '=' default")


# ----- C++ output --------------------------------------------------------------------------------------

def cpp_string(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def header_path(schema, name):
    if name in ROOT_CLASSES:
        return ROOT_CLASSES[name]
    if name in schema.externals:
        return schema.externals[name].header
    item = schema.enums.get(name) or schema.classes[name]
    if isinstance(item, ExternalEnum):
        return item.header
    return f"datamodel/schema/{item.folder}/{name}.h"


def include_line(header):
    return f"#include {header}" if header.startswith("<") else f'#include "{header}"'


def member_type(schema, p):
    if p.type in PLAIN_TYPES:
        return PLAIN_TYPES[p.type][0]
    if p.type in ("enum", "object"):
        return p.arg
    template = OBJECT_TYPES[p.type][0]
    if p.type == "values":
        element = VALUE_ELEMENTS[p.arg][0] if p.arg in VALUE_ELEMENTS else p.arg
        return f"{template}<{element}>"
    if p.type in ("objects", "pointer"):
        return f"{template}<{p.arg}>"
    return template


def property_headers(schema, p):
    headers = []
    if p.type in PLAIN_TYPES:
        if PLAIN_TYPES[p.type][2]:
            headers.append(PLAIN_TYPES[p.type][2])
    elif p.type in ("enum", "object"):
        headers.append(header_path(schema, p.arg))
    else:
        headers.append(OBJECT_TYPES[p.type][1])
        if p.type == "values":
            headers.append(VALUE_ELEMENTS[p.arg][1] if p.arg in VALUE_ELEMENTS else header_path(schema, p.arg))
        elif p.type in ("objects", "pointer"):
            headers.append(header_path(schema, p.arg))
    return [h for h in headers if h]


def default_initialiser(schema, p):
    if p.default is None:
        if p.type in PLAIN_TYPES:
            return PLAIN_TYPES[p.type][1]
        return None
    if p.type == "enum":
        return f"{p.arg}::{schema.enums[p.arg].identifier_of(p.default)}"
    if p.type == "string":
        return cpp_string(str(p.default)) if isinstance(p.default, Quoted) else cpp_string(p.default)
    if p.type == "bool":
        if p.default not in ("true", "false"):
            raise SchemaError(f"{p.where}: a bool default is true or false")
        return p.default
    if p.type in ("float", "double"):
        if p.default.lower() == "nan":
            return f"std::numeric_limits<{p.type}>::quiet_NaN()"
        try:
            float(p.default)
        except ValueError:
            raise SchemaError(f"{p.where}: {p.default!r} is not a number") from None
        text = p.default if any(c in p.default for c in ".eE") else p.default + ".0"
        return text + ("f" if p.type == "float" else "")
    parse_int(p.default, p.where)
    return p.default


def getter_lines(schema, p):
    t = member_type(schema, p)
    name = f"get{p.ident}"
    m = f"m{p.ident}"
    if p.type == "enum":
        return [f"int32_t {name}() const {{ return {m}.value(); }}"]
    if p.type in PLAIN_TYPES:
        how = PLAIN_TYPES[p.type][3]
        if how == "value":
            return [f"{t} {name}() const {{ return {m}; }}"]
        if how == "copy":
            return [f"{t} {name}() const {{ return {m}; }}"]
        return [f"const {t}& {name}() const {{ return {m}; }}"]
    return [f"const {t}& {name}() const {{ return {m}; }}", f"{t}& {name}() {{ return {m}; }}"]


def setter_lines(schema, p):
    if not p.setter:
        return []
    t = member_type(schema, p)
    name = f"set{p.ident}"
    m = f"m{p.ident}"
    if p.type == "enum":
        return [f"void {name}(int32_t value) {{", "  markModified();", f"  {m}.setValue(value);", "}"]
    how = PLAIN_TYPES[p.type][3]
    if how == "value":
        return [f"void {name}({t} value) {{", "  markModified();", f"  {m} = value;", "}"]
    return [f"void {name}(const {t}& value) {{", "  markModified();", f"  if (&value != &{m}) {m} = value;", "}"]


def banner(cls_or_enum, table_file):
    return f"// Generated by datamodel/schema/generate_schema.py from {table_file}; edit the table, not this file."


def doc_lines(item, fallback):
    lines = item.doc or [fallback]
    return [f"// {line}" if line else "//" for line in lines]


def generate_enum(schema, enum):
    h = [banner(enum, enum.folder + ".schema")]
    h += doc_lines(enum, f"The enumeration {enum.name}.")
    h += ["#pragma once", "", "#include <cstdint>", "", '#include "datamodel/core/TrevalonEnum.h"', "",
          "namespace TrevalonDataModel {", "", f"class {enum.name} : public TrevalonEnum {{", " public:",
          "  enum : int32_t {"]
    for value, _, ident in enum.values:
        h.append(f"    {ident} = {value},")
    h += ["  };", "",
          f"  {enum.name}() = default;",
          f"  explicit {enum.name}(int32_t value) : TrevalonEnum(value) {{}}", "",
          "  const char* toName(bool resolveUnknown) const override;",
          "  bool parse(const char* text, bool keepUnknown) override;",
          f"  int highestValue() const override {{ return {enum.highest_value()}; }}", "",
          "  // The key of the enumeration's names kept from newer versions.",
          f"  static constexpr const char* className = {cpp_string(enum.name)};",
          "};", "", "}  // namespace TrevalonDataModel", ""]
    c = [banner(enum, enum.folder + ".schema"),
         f'#include "{header_path(schema, enum.name)}"', "", "namespace TrevalonDataModel {", "",
         "namespace {", "// The names in value order, then further spellings that parse accepts.",
         "constexpr EnumName kNames[] = {"]
    for _, name, ident in enum.values:
        c.append(f"    {{{enum.name}::{ident}, {cpp_string(name)}}},")
    for value, spelling in enum.aliases:
        c.append(f"    {{{value}, {cpp_string(spelling)}}},")
    c += ["};", "}  // namespace", "",
          f"const char* {enum.name}::toName(bool resolveUnknown) const {{",
          "  return nameWithNames(kNames, className, resolveUnknown);", "}", "",
          f"bool {enum.name}::parse(const char* text, bool keepUnknown) {{",
          f"  return parseWithNames(kNames, className, {enum.start}, text, keepUnknown);", "}", "",
          "}  // namespace TrevalonDataModel", ""]
    return "\n".join(h), "\n".join(c)


def generate_class(schema, cls):
    chain = ancestors(schema, cls)
    headers = {header_path(schema, cls.base)}
    for p in cls.properties:
        headers.update(property_headers(schema, p))
    for _, header in cls.second_bases:
        headers.add(header)
    system = sorted(h for h in headers if h.startswith("<")) + sorted(
        h for h in cls.includes if h.startswith("<"))
    system = sorted(set(system + ["<cstdint>", "<memory>", "<string>"]))
    local = sorted(set([h for h in headers if not h.startswith("<")] +
                       [h.strip('"') for h in cls.includes if not h.startswith("<")]))
    typecodes = taken_codes(schema, cls)
    value_arrays = [p for p in cls.properties if p.type == "values"]
    name = cls.name
    bases = f"public {cls.base}" + "".join(f", public {b}" for b, _ in cls.second_bases)

    h = [banner(cls, cls.folder + ".schema")]
    h += doc_lines(cls, f"The schema class {name}.")
    h += ["#pragma once", ""] + [include_line(x) for x in system] + [""] + [include_line(x) for x in local]
    h += ["", "namespace TrevalonDataModel {", ""]
    held = held_containers(schema, cls)
    if held:
        h.append("// Compiled once, in the library (SchemaContainers.cpp).")
        h += [f"extern template class {t}<{e}>;" for t, e in held] + [""]
    h += [f"class {name} : {bases} {{", " public:"]
    h += delegating(f"{name}()", f"{name}({cpp_string(name)})")
    h.append(f"  explicit {name}(const char* className);")
    for p in typecodes:
        arg = lower_first(p.ident)
        h.append(f"  // With the {p.ident} code given instead of the class's own.")
        h.append(f"  {name}(const char* className, int32_t {arg});")
        h += delegating(f"explicit {name}(int32_t {arg})", f"{name}({cpp_string(name)}, {arg})")
    h += [f"  {name}(const {name}&) = default;", f"  {name}& operator=(const {name}&) = default;",
          f"  ~{name}() override;", "",
          "  std::string typeName() const override;"]
    if value_arrays:
        h.append("  bool isModified() const override;")
    h += ["  std::shared_ptr<TrevalonObject> clone() const override;",
          "  TrevalonObject* propertyBase() override { return this; }",
          "  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }",
          "  static PropertyTableEntry staticPropertyTable();"]
    for p in cls.properties:
        h.append("")
        if p.comment:
            h.append(f"  // {p.comment}")
        h += ["  " + line for line in getter_lines(schema, p)]
        h += ["  " + line for line in setter_lines(schema, p)]
    if cls.declares:
        h.append("")
        h += ["  " + d for d in cls.declares]
    if cls.properties:
        h += ["", " protected:"]
        for p in cls.properties:
            h.append(f"  {member_type(schema, p)} m{p.ident};")
    h += ["};", "", "}  // namespace TrevalonDataModel", ""]

    # Constructor: the members' defaults, then the type codes this class stores. A code that the base
    # class takes goes through the base's code constructor.
    base = schema.classes.get(cls.base)
    base_takes = [p.key for p in taken_codes(schema, base)] if base else []
    inits = [f"{cls.base}(className)"]
    for p in cls.properties:
        init = default_initialiser(schema, p)
        if init is not None:
            inits.append(f"m{p.ident}({init})")
    code_lines = []
    for key, enumerator, _ in cls.codes:
        prop = find_property(schema, cls, key)
        value = f"{prop.arg}::{schema.enums[prop.arg].identifier_of(enumerator)}"
        if key in base_takes:
            inits[0] = f"{cls.base}(className, {value})"
            base_takes = []
        else:
            code_lines.append(f"m{prop.ident}.setValue({value});")

    c = [banner(cls, cls.folder + ".schema"), f'#include "{header_path(schema, name)}"', ""]
    if any("numeric_limits" in i for i in inits):
        c += ["#include <limits>", ""]
    c += ["namespace TrevalonDataModel {", ""]
    c += constructor(f"{name}::{name}(const char* className)", inits, code_lines) + [""]
    for p in typecodes:
        arg = lower_first(p.ident)
        c += constructor(f"{name}::{name}(const char* className, int32_t {arg})", [f"{name}(className)"],
                         [f"m{p.ident}.setValue({arg});"]) + [""]
    c += [f"{name}::~{name}() = default;", ""]
    c += function(f"std::string {name}::typeName() const",
                  [f"return storedTypeName().empty() ? std::string({cpp_string(name)}) : storedTypeName();"]) + [""]
    if value_arrays:
        checks = " || ".join([f"{cls.base}::isModified()"] + [f"m{p.ident}.isModified()" for p in value_arrays])
        c += function(f"bool {name}::isModified() const", [f"return {checks};"]) + [""]
    c += function(f"std::shared_ptr<TrevalonObject> {name}::clone() const",
                  [f"return std::make_shared<{name}>(*this);"]) + [""]
    c += [f"PropertyTableEntry {name}::staticPropertyTable() {{",
          "  static constexpr PropertyDescriptor table[] = {"]
    for p in cls.properties:
        args = cpp_string(p.key)
        if p.table_default is not None:
            args += ", " + cpp_string(p.table_default)
        c.append(f"      makeProperty<&{name}::m{p.ident}>({args}),")
    c += ["      endProperty(),", "  };", f"  return {{table, &{cls.base}::staticPropertyTable}};", "}", "",
          "}  // namespace TrevalonDataModel", ""]
    return "\n".join(h), "\n".join(c)


def taken_codes(schema, cls):
    """The type codes that cls has code constructors for: its own, then those it names."""
    return [p for p in cls.properties if p.typecode] + [find_property(schema, cls, key)
                                                        for key, _ in cls.code_constructors]


def delegating(head, target):
    """An inline constructor that delegates to another, in the class body."""
    line = f"  {head} : {target} {{}}"
    return [line] if len(line) <= 110 else [f"  {head}", f"      : {target} {{}}"]


def function(head, body):
    """A definition as clang-format lays it out: on one line when a one-statement body fits."""
    if len(body) == 1 and len(f"{head} {{ {body[0]} }}") <= 110:
        return [f"{head} {{ {body[0]} }}"]
    return [f"{head} {{"] + [f"  {line}" for line in body] + ["}"]


def constructor(head, inits, body):
    """A constructor with its initialiser list, wrapped the way clang-format does."""
    tail = " {}" if not body else " {"
    lines = []
    if len(f"{head} : {', '.join(inits)}{tail}") <= 110:
        lines.append(f"{head} : {', '.join(inits)}{tail}")
    elif len(f"    : {', '.join(inits)}{tail}") <= 110:
        lines += [head, f"    : {', '.join(inits)}{tail}"]
    else:
        lines += [head, "    : " + ",\n      ".join(inits) + tail]
    if body:
        if len(body) == 1 and len(lines) == 1 and len(lines[0] + f" {body[0]} }}") <= 110:
            lines[0] += f" {body[0]} }}"
        else:
            lines += [f"  {line}" for line in body] + ["}"]
    return lines


def lower_first(text):
    return text[:1].lower() + text[1:]


def generate_registry(schema):
    names = [n for n in schema.order if (n in schema.classes and schema.classes[n].register) or
             (n in schema.externals and schema.externals[n].register)]
    headers = sorted(header_path(schema, n) for n in names)
    c = ["// Generated by datamodel/schema/generate_schema.py from the schema's tables; edit those, not this file.",
         "// Every class that a project file can name, for the type factory.",
         '#include "datamodel/core/TypeFactory.h"', ""]
    c += [f'#include "{h}"' for h in headers]
    c += ["", "namespace TrevalonDataModel {", "namespace type_factory_detail {", "",
          "TypeRegistry buildTypeRegistry() {", "  TypeRegistry registry;"]
    for n in sorted(names, key=lambda x: x.lower()):
        line = f"  registry.emplace({cpp_string(n.lower())}, [] {{ return std::make_shared<{n}>(); }});"
        if len(line) > 110:
            line = (f"  registry.emplace({cpp_string(n.lower())},\n"
                    f"                   [] {{ return std::make_shared<{n}>(); }});")
        c.append(line)
    c += ["  return registry;", "}", "", "}  // namespace type_factory_detail", "}  // namespace TrevalonDataModel", ""]
    return "\n".join(c)


CONTAINER_ORDER = {"TrevalonObjectsArray": 0, "TrevalonPtr": 1, "TrevalonArray": 2}


def class_containers(schema, cls):
    """The container instances that the own properties of cls hold: (template, element C++ type, header)."""
    found = set()
    for p in cls.properties:
        if p.type not in ("objects", "pointer", "values"):
            continue
        if p.type == "values" and p.arg in VALUE_ELEMENTS:
            element, header = VALUE_ELEMENTS[p.arg]
        else:
            element, header = p.arg, header_path(schema, p.arg)
        found.add((OBJECT_TYPES[p.type][0], element, header))
    return found


def sorted_instances(instances):
    return sorted(instances, key=lambda i: (CONTAINER_ORDER[i[0]], i[1].lower()))


def held_containers(schema, cls):
    """The container instances that cls holds, as (template, element C++ type), sorted."""
    return [(t, e) for t, e, _ in sorted_instances(class_containers(schema, cls))]


def container_instances(schema):
    """The container instances the tables use, as (template, element C++ type, element header), sorted."""
    found = set()
    for cls in schema.classes.values():
        found |= class_containers(schema, cls)
    return sorted_instances(found)


def generate_containers(schema):
    instances = container_instances(schema)
    templates = ["TrevalonObjectsArray", "TrevalonPtr", "TrevalonArray"]
    system = sorted({h for _, _, h in instances if h and h.startswith("<")})
    local = sorted({h for _, _, h in instances if h and not h.startswith("<")} |
                   {f"datamodel/core/{t}.h" for t in templates})
    banner_line = "// Generated by datamodel/schema/generate_schema.py from the schema's tables; edit those, not this file."
    h = [banner_line,
         "// The container instances that the schema's classes hold: every object array, object pointer and",
         "// value array bound to its element type. Each is compiled once, in the library",
         "// (SchemaContainers.cpp); a source that includes this header links to those instances instead of",
         "// compiling its own.",
         "#pragma once", ""]
    h += [include_line(x) for x in system] + [""] + [include_line(x) for x in local]
    h += ["", "namespace TrevalonDataModel {", ""]
    for template in templates:
        h += [f"extern template class {t}<{e}>;" for t, e, _ in instances if t == template]
        h.append("")
    h += ["}  // namespace TrevalonDataModel", ""]
    c = [banner_line, "// The one compiled copy of each container instance of the schema.",
         '#include "datamodel/schema/SchemaContainers.h"', ""]
    c += [f'#include "datamodel/core/{t}Impl.h"' for t in templates]
    c += ["", "namespace TrevalonDataModel {", ""]
    for template in templates:
        c += [f"template class {t}<{e}>;" for t, e, _ in instances if t == template]
        c.append("")
    c += ["}  // namespace TrevalonDataModel", ""]
    return "\n".join(h), "\n".join(c)


def outputs(schema, out):
    files = {}
    for name in schema.order:
        if name in schema.enums:
            e = schema.enums[name]
            if isinstance(e, ExternalEnum):
                continue
            hdr, src = generate_enum(schema, e)
        elif name in schema.classes:
            e = schema.classes[name]
            hdr, src = generate_class(schema, e)
        else:
            continue
        base = os.path.join(out, "datamodel", "schema", e.folder, name)
        files[base + ".h"] = hdr
        files[base + ".cpp"] = src
    files[os.path.join(out, "datamodel", "schema", "SchemaTypeRegistry.cpp")] = generate_registry(schema)
    hdr, src = generate_containers(schema)
    files[os.path.join(out, "datamodel", "schema", "SchemaContainers.h")] = hdr
    files[os.path.join(out, "datamodel", "schema", "SchemaContainers.cpp")] = src
    return files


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


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--list-outputs", action="store_true")
    parser.add_argument("--stamp", help="file written after every successful run (for the build)")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args(argv)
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
    for path, text in files.items():
        write_if_changed(path, text)
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as handle:
            handle.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
