"""The schema's table files read into classes, enumerations and properties, and checked as a whole.

The vocabulary of property types and the headers that declare them are here, beside the parser that
accepts them; schema_emitter.py turns the checked tables into C++."""

import os
import re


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

# Plain property types: C++ type, default initialiser (None: default-constructed), the header that
# declares the type (None: a built-in type), and how the value passes: "value" is returned and set by
# value, "copy" returned by value and set from a const reference, "ref" returned and set as a const
# reference.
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
    "json": ("TrevalonJson", None, "datamodel/core/TrevalonJson.h", "ref"),
    "version": ("TrevalonVersion", "TrevalonVersion::current()", "datamodel/core/TrevalonVersion.h", "ref"),
    "datetime": ("TrevalonDateTime", None, "datamodel/core/TrevalonDateTime.h", "copy"),
}
# Member types without setters: C++ template or type, header.
OBJECT_TYPES = {
    "objects": ("TrevalonObjectsArray", "datamodel/persistence/TrevalonObjectsArray.h"),
    "values": ("TrevalonArray", "datamodel/persistence/TrevalonArray.h"),
    "pointer": ("TrevalonPtr", "datamodel/persistence/TrevalonPtr.h"),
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
