#!/usr/bin/env python3
"""Checks that the schema generator refuses malformed tables with the file and line, and lays out what
it accepts as documented."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(__file__), "..", "..", "datamodel", "schema", "generate_schema.py")


def run(tables):
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in tables.items():
            path = os.path.join(folder, name)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            paths.append(path)
        out = os.path.join(folder, "out")
        result = subprocess.run([sys.executable, GENERATOR, "--output-dir", out] + paths,
                                capture_output=True, text=True, timeout=60)
        files = {}
        for root, _, names in os.walk(out):
            for n in names:
                with open(os.path.join(root, n), encoding="utf-8") as handle:
                    files[os.path.relpath(os.path.join(root, n), out)] = handle.read()
        return result.returncode, result.stderr, files


class RefusedTables(unittest.TestCase):
    CASES = [
        ("class A : Missing\nend\n", "t.schema:1: unknown base Missing"),
        ('class A\n  "Two Words" double\nend\n', "t.schema:2: key 'Two Words' gives no C++ name"),
        ('class A\n  "X" double\n  "X" int32\nend\n', "'X' occurs twice"),
        ('class A\n  "X" double\nend\nclass B : A\n  "X" double\nend\n', "'X' occurs twice in the chain of B"),
        ('class A\n  "X" decimal\nend\n', "t.schema:2: unknown type 'decimal'"),
        ('class A\n  "E" enum Missing\nend\n', "unknown enumeration Missing"),
        ("enum E\n  0 A\n  0 B\nend\n", "t.schema:3: value 0 is listed twice"),
        ("enum E\n  0 E\nend\n", "'E' cannot name an enumerator"),
        ("enum E\n  0 value\nend\n", "'value' cannot name an enumerator"),
        ('class A\n  "X" double\n', "missing 'end'"),
        ('enum E\n  0 A\nend\nclass C\n  "T" enum E\n  code "T" B\nend\n', "E has no value B"),
        ('class A\n  "X" string\nend\nclass A\nend\n', "A is defined twice"),
        ("enum E\n  highest 1\n  0 A\n  5 B\nend\n", "highest 1 is below a value of E"),
        ("enum E\n  0 A\n  declare int x;\nend\n", "t.schema:3: an enumeration takes no declare lines"),
        ('class A\n  "X" double setter\nend\n', "t.schema:2: 'setter' only gives a type code its setter back"),
        ('class A\n  codeconstructors "Kind"\nend\n', "t.schema:2: A has no type code 'Kind'"),
        ('enum K\n  0 N\nend\nclass A\n  "Kind" enum K\nend\nclass B : A\n  codeconstructors "Kind"\nend\n',
         "t.schema:8: B has no type code 'Kind'"),
        ('enum K\n  0 N\nend\nclass A\n  "Kind" enum K typecode\n  codeconstructors "Kind"\nend\n',
         "t.schema:6: A takes its own type code 'Kind' already"),
        ("class A\n  codeconstructors Kind\nend\n", "t.schema:2: expected 'codeconstructors \"Property\"'"),
    ]

    def test_each_is_refused_with_its_reason(self):
        for text, reason in self.CASES:
            code, errors, files = run({"t.schema": text})
            self.assertEqual(code, 1, text)
            self.assertIn(reason, errors, text)
            self.assertEqual(files, {}, text)


class AcceptedTables(unittest.TestCase):
    def test_keys_keep_their_blanks_and_members_do_not(self):
        code, errors, files = run({"fam.schema": 'class A\n  "Attributes " double   # note\n'
                                                 '  "LoadType" enum LoadType\nend\n'
                                                 'enum LoadType\n  0 Undefined\n  1 "Two Words" as TwoWords\n'
                                                 '  alias 1 Both\nend\n'})
        self.assertEqual(code, 0, errors)
        header = files[os.path.join("datamodel", "schema", "fam", "A.h")]
        source = files[os.path.join("datamodel", "schema", "fam", "A.cpp")]
        self.assertIn("double mAttributes;", header)
        self.assertIn("LoadType mLoadType;", header)
        self.assertIn("// note", header)
        self.assertIn('makeProperty<&A::mAttributes>("Attributes ")', source)
        enum = files[os.path.join("datamodel", "schema", "fam", "LoadType.cpp")]
        self.assertIn('{LoadType::TwoWords, "Two Words"}', enum)
        self.assertLess(enum.index('"Two Words"'), enum.index('"Both"'))
        registry = files[os.path.join("datamodel", "schema", "SchemaTypeRegistry.cpp")]
        self.assertIn('registry.emplace("a", [] { return std::make_shared<A>(); });', registry)

    def test_classes_with_values_arrays_also_ask_them_whether_they_changed(self):
        code, errors, files = run({"t.schema": 'class A\n  "Surfaces" values int64\n  "Body" int64\nend\n'
                                               'class B : A\n  "Names" values string\nend\n'
                                               'class C : A\n  "N" double\nend\n'})
        self.assertEqual(code, 0, errors)
        a = files[os.path.join("datamodel", "schema", "t", "A.cpp")]
        b = files[os.path.join("datamodel", "schema", "t", "B.cpp")]
        c = files[os.path.join("datamodel", "schema", "t", "C.cpp")]
        self.assertIn("return TrevalonUniqueObject::isModified() || mSurfaces.isModified();", a)
        self.assertIn("return A::isModified() || mNames.isModified();", b)
        self.assertNotIn("isModified", c)  # inherits A's
        self.assertIn("TrevalonArray<int64_t> mSurfaces;", files[os.path.join("datamodel", "schema", "t", "A.h")])

    def test_declarations_are_copied_as_written(self):
        code, errors, files = run({"t.schema": 'class A\n  include <array>\n'
                                               '  declare void tag(const char* text = "#1\\"");  // kept\nend\n'})
        self.assertEqual(code, 0, errors)
        header = files[os.path.join("datamodel", "schema", "t", "A.h")]
        self.assertIn('  void tag(const char* text = "#1\\"");  // kept', header)
        self.assertIn("#include <array>", header)

    def test_type_codes_give_code_constructors_and_no_setter(self):
        code, errors, files = run({"t.schema": 'enum K\n  0 None\n  3 Three\nend\n'
                                               'class Base\n  "Kind" enum K typecode\nend\n'
                                               'class Leaf : Base\n  code "Kind" Three\nend\n'})
        self.assertEqual(code, 0, errors)
        header = files[os.path.join("datamodel", "schema", "t", "Base.h")]
        self.assertIn("Base(const char* className, int32_t kind);", header)
        self.assertIn('explicit Base(int32_t kind) : Base("Base", kind) {}', header)
        self.assertIn("int32_t getKind() const", header)
        self.assertNotIn("setKind", header)
        leaf = files[os.path.join("datamodel", "schema", "t", "Leaf.cpp")]
        self.assertIn("Leaf::Leaf(const char* className) : Base(className, K::Three) {}", leaf)
        self.assertNotIn("int32_t kind", files[os.path.join("datamodel", "schema", "t", "Leaf.h")])

    def test_a_class_may_take_an_inherited_type_code_and_passes_its_codes_to_the_base_that_takes_them(self):
        code, errors, files = run({"t.schema": 'enum K\n  0 None\n  3 Three\n  4 Four\nend\n'
                                               'enum T\n  0 Undefined\n  2 Load\n  5 Other\nend\n'
                                               'class Root\n  "Type" enum T typecode\nend\n'
                                               'class Base : Root\n  "Kind" enum K typecode\n  code "Type" Load\nend\n'
                                               'class Mid : Base\n  code "Kind" Three\n'
                                               '  codeconstructors "Kind"\nend\n'
                                               'class Leaf : Mid\n  code "Type" Other\n  code "Kind" Four\nend\n'})
        self.assertEqual(code, 0, errors)
        path = lambda name: os.path.join("datamodel", "schema", "t", name)
        self.assertIn("Base::Base(const char* className) : Root(className, T::Load) {}", files[path("Base.cpp")])
        mid = files[path("Mid.h")]
        self.assertIn("  Mid(const char* className, int32_t kind);", mid)
        self.assertIn('  explicit Mid(int32_t kind) : Mid("Mid", kind) {}', mid)
        self.assertIn("Mid::Mid(const char* className, int32_t kind) : Mid(className) { mKind.setValue(kind); }",
                      files[path("Mid.cpp")])
        # Mid takes Kind but not Type: Type is stored by Leaf's own constructor.
        self.assertIn("Leaf::Leaf(const char* className) : Mid(className, K::Four) { mType.setValue(T::Other); }",
                      files[path("Leaf.cpp")])

    def test_a_type_code_may_keep_its_setter(self):
        code, errors, files = run({"t.schema": 'enum K\n  0 None\n  3 Three\nend\n'
                                               'class Base\n  "Kind" enum K typecode setter\nend\n'})
        self.assertEqual(code, 0, errors)
        header = files[os.path.join("datamodel", "schema", "t", "Base.h")]
        self.assertIn("Base(const char* className, int32_t kind);", header)
        self.assertIn("void setKind(int32_t value) {", header)

    def test_every_container_instance_is_declared_and_compiled_once(self):
        code, errors, files = run({"t.schema": 'enum K\n  0 None\nend\n'
                                               'class E\nend\n'
                                               'class A\n  "Es" objects E\n  "More" objects E\n'
                                               '  "One" pointer E\n  "Ks" values K\n  "Ds" values double\n'
                                               '  "Ids" values idref\nend\n'})
        self.assertEqual(code, 0, errors)
        header = files[os.path.join("datamodel", "schema", "SchemaContainers.h")]
        source = files[os.path.join("datamodel", "schema", "SchemaContainers.cpp")]
        declared = [line for line in header.split("\n") if line.startswith("extern template class")]
        self.assertEqual(declared, ["extern template class TrevalonObjectsArray<E>;",
                                    "extern template class TrevalonPtr<E>;",
                                    "extern template class TrevalonArray<double>;",
                                    "extern template class TrevalonArray<K>;",
                                    "extern template class TrevalonArray<TrevalonUniqueId>;"])
        compiled = [line for line in source.split("\n") if line.startswith("template class")]
        self.assertEqual(compiled, [line[len("extern "):] for line in declared])
        self.assertIn('#include "datamodel/schema/t/E.h"', header)
        self.assertIn('#include "datamodel/persistence/TrevalonObjectsArrayImpl.h"', source)

    def test_a_class_header_declares_the_container_instances_it_holds_before_the_class(self):
        code, errors, files = run({"t.schema": 'enum K\n  0 None\nend\nclass E\nend\n'
                                               'class A\n  "Es" objects E\n  "More" objects E\n  "One" pointer E\n'
                                               '  "Ks" values K\n  "Ds" values double\n  "N" double\nend\n'
                                               'class B : A\n  "N2" double\nend\n'})
        self.assertEqual(code, 0, errors)
        header = files[os.path.join("datamodel", "schema", "t", "A.h")]
        declared = [line for line in header.split("\n") if line.startswith("extern template class")]
        self.assertEqual(declared, ["extern template class TrevalonObjectsArray<E>;",
                                    "extern template class TrevalonPtr<E>;",
                                    "extern template class TrevalonArray<double>;",
                                    "extern template class TrevalonArray<K>;"])
        self.assertLess(header.index('#include "datamodel/schema/t/E.h"'), header.index(declared[0]))
        self.assertLess(header.index(declared[-1]), header.index("class A : public TrevalonUniqueObject {"))
        for name in ("B.h", "E.h"):  # they hold no container of their own
            self.assertNotIn("extern template", files[os.path.join("datamodel", "schema", "t", name)])

    def test_outputs_of_a_class_or_table_that_has_gone_are_deleted_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as folder:
            def generate(tables):
                paths = []
                for name, text in tables.items():
                    paths.append(os.path.join(folder, name))
                    with open(paths[-1], "w", encoding="utf-8") as handle:
                        handle.write(text)
                subprocess.run([sys.executable, GENERATOR, "--output-dir", out] + paths, check=True, timeout=60)

            out = os.path.join(folder, "out")
            schema = os.path.join(out, "datamodel", "schema")
            generate({"t.schema": 'class A\nend\nclass Gone\nend\n', "u.schema": "class U\nend\n"})
            self.assertTrue(os.path.exists(os.path.join(schema, "t", "Gone.h")))
            own = os.path.join(schema, "t", "Notes.h")  # not the generator's: it stays
            with open(own, "w", encoding="utf-8") as handle:
                handle.write("// Written by hand.\n")
            os.symlink(os.path.join(schema, "t", "A.h"), os.path.join(schema, "t", "Link.h"))

            generate({"t.schema": "class A\nend\n"})
            left = sorted(os.listdir(schema))
            self.assertEqual(left, ["SchemaContainers.cpp", "SchemaContainers.h", "SchemaTypeRegistry.cpp", "t"])
            self.assertEqual(sorted(os.listdir(os.path.join(schema, "t"))), ["A.cpp", "A.h", "Link.h", "Notes.h"])
            with open(os.path.join(schema, "SchemaTypeRegistry.cpp"), encoding="utf-8") as handle:
                self.assertNotIn("Gone", handle.read())

    def test_an_unchanged_output_is_not_rewritten(self):
        with tempfile.TemporaryDirectory() as folder:
            table = os.path.join(folder, "t.schema")
            with open(table, "w", encoding="utf-8") as handle:
                handle.write('class A\n  "X" double\nend\n')
            out = os.path.join(folder, "out")
            command = [sys.executable, GENERATOR, "--output-dir", out, table]
            subprocess.run(command, check=True, timeout=60)
            header = os.path.join(out, "datamodel", "schema", "t", "A.h")
            os.utime(header, (1, 1))
            subprocess.run(command, check=True, timeout=60)
            self.assertEqual(os.stat(header).st_mtime, 1)


if __name__ == "__main__":
    unittest.main()
