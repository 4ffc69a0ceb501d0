#!/usr/bin/env python3
"""Checks that the include-layer check fails on every include that reaches up a layer where the include
roots cannot refuse it, generated headers included, leaves a source file's includes from the roots to
the build, and passes the includes each layer may make."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_include_layers.py")


def run(source, generated=None):
    """Writes the {path: text} trees and runs the check: (exit code, output)."""
    with tempfile.TemporaryDirectory() as folder:
        arguments = [sys.executable, CHECK, "--source", os.path.join(folder, "source")]
        trees = {"source": source}
        if generated is not None:
            trees["generated"] = generated
            arguments += ["--generated", os.path.join(folder, "generated")]
        for tree, files in trees.items():
            for path, text in files.items():
                full = os.path.join(folder, tree, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as handle:
                    handle.write(text)
        result = subprocess.run(arguments, capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout


def includes(*targets):
    return "".join(f'#include "{t}"\n' for t in targets)


class UpwardIncludes(unittest.TestCase):
    CASES = [
        # (includer, included, what the error names)
        ("diagnostics/Log.h", "process/Pipe.h", "diagnostics includes process/Pipe.h (process)"),
        ("datamodel/core/Units.h", "datamodel/persistence/Json.h",
         "datamodel core includes datamodel/persistence/Json.h (datamodel persistence)"),
        ("datamodel/persistence/Save.h", "datamodel/schema/studies/Project.h", "(datamodel schema)"),
        ("datamodel/schema/common/ItemExtra.h", "Solver/Solver.h", "(Solver)"),
        ("datamodel/core/Object.cpp", "diagnostics/../package/Xml.h", "includes package/Xml.h (package)"),
        ("Solver/Solver.cpp", "../api/ORVELKASTOSolver.h", "(api entry)"),
        ("process/Pipe.h", "package/Xml.h", "process includes package/Xml.h (package)"),
        ("package/Finalizer.h", "Solver/TRUVOExecutor.h", "(Solver)"),
        ("package/Finalizer.h", "datamodel/core/TrevalonObject.h", "(datamodel core)"),
        ("Solver/Solver.cpp", "api/ORVELKASTOSolver.h", "Solver includes api/ORVELKASTOSolver.h (api entry)"),
        ("api/ExecutionSetup.h", "Solver/SolverVariables.h", "api types includes"),
        ("api/TRUVOEvents.h", "process/Pipe.h", "(process)"),
        # A header generated into the build tree, included from a layer below the schema.
        ("datamodel/core/DisplayUnits.h", "datamodel/schema/common/ApplicationDataItem.h", "(datamodel schema)"),
        ("package/Zip.h", "Solver/ProductionEnvironments.h", "(Solver)"),
        ("Solver/Version.cpp", "BuildInfo.h", "Solver includes BuildInfo.h (api entry)"),
        ("diagnostics/Log.cpp", "Unplaced.h", "\"Unplaced.h\", which belongs to no layer"),
        # Angle brackets do not hide a project header.
        ("diagnostics/Log.h", "<Solver/Solver.h>", "diagnostics includes Solver/Solver.h (Solver)"),
    ]

    def test_each_fails_with_the_line_and_both_layers(self):
        for includer, included, reason in self.CASES:
            line = f"#include {included}\n" if included.startswith("<") else includes(included)
            files = {includer: "// x\n" + line}
            if included.startswith("../"):
                # Found beside the includer, as the compiler would.
                files[os.path.normpath(os.path.join(os.path.dirname(includer), included))] = ""
            code, output = run(files)
            with self.subTest(includer=includer, included=included):
                self.assertEqual(code, 1, output)
                self.assertIn(f"{includer}:2:", output)
                self.assertIn(reason, output)

    def test_a_generated_header_that_reaches_up_fails(self):
        code, output = run({}, generated={"datamodel/schema/common/Item.h": includes("Solver/Solver.h")})
        self.assertEqual(code, 1, output)
        self.assertIn("datamodel/schema/common/Item.h:1: datamodel schema includes Solver/Solver.h", output)


class SourceFiles(unittest.TestCase):
    # Built in its own layer's context, a source file cannot include from the roots what its layer may
    # not see: those includes are the build's to refuse.
    LEFT_TO_THE_BUILD = [
        ("diagnostics/Log.cpp", "process/Pipe.h"),
        ("process/Pipe.cpp", "package/Xml.h"),
        ("datamodel/persistence/Save.cpp", "datamodel/schema/studies/Project.h"),
        ("datamodel/schema/common/ItemExtra.cpp", "Solver/Solver.h"),
        ("api/ExecutionSetup.cpp", "Solver/SolverVariables.h"),
        ("diagnostics/Log.cpp", "<Solver/Solver.h>"),
    ]

    def test_an_include_from_the_roots_is_left_to_the_build(self):
        for includer, included in self.LEFT_TO_THE_BUILD:
            line = f"#include {included}\n" if included.startswith("<") else includes(included)
            code, output = run({includer: line})
            with self.subTest(includer=includer, included=included):
                self.assertEqual(code, 0, output)

    def test_a_generated_header_is_read_as_the_roots_do_not_confine_it(self):
        generated = {"Solver/ProductionEnvironments.h": "", "datamodel/schema/studies/Project.h": ""}
        for includer, included, reason in [
            ("package/Zip.cpp", "Solver/ProductionEnvironments.h", "package includes Solver/ProductionEnvironments.h"),
            ("datamodel/persistence/Save.cpp", "datamodel/schema/studies/Project.h", "(datamodel schema)"),
        ]:
            code, output = run({includer: includes(included)}, generated)
            with self.subTest(includer=includer, included=included):
                self.assertEqual(code, 1, output)
                self.assertIn(f"{includer}:1:", output)
                self.assertIn(reason, output)


class AllowedIncludes(unittest.TestCase):
    def test_each_layer_includes_its_own_and_the_layers_below(self):
        source = {
            "diagnostics/Log.cpp": includes("diagnostics/Log.h") + "#include <vector>\n#include <json/json.h>\n",
            "datamodel/core/Object.cpp": includes("datamodel/core/Object.h", "diagnostics/Log.h"),
            "datamodel/persistence/Save.cpp": includes("datamodel/core/Object.h", "diagnostics/Log.h"),
            "datamodel/schema/common/ItemExtra.cpp": includes("datamodel/schema/common/Item.h",
                                                              "datamodel/persistence/Json.h",
                                                              "datamodel/core/Object.h"),
            "process/Pipe.cpp": includes("process/Pipe.h", "diagnostics/Log.h"),
            "package/Zip.cpp": includes("package/Zip.h", "process/Pipe.h", "diagnostics/Log.h"),
            "api/ExecutionSetup.cpp": includes("api/ExecutionSetup.h", "api/Export.h", "diagnostics/Log.h"),
            "Solver/Solver.cpp": includes("Solver/Solver.h", "Solver/ProductionEnvironments.h", "package/Zip.h",
                                          "process/Pipe.h", "datamodel/schema/studies/Project.h",
                                          "api/TRUVOEvents.h", "diagnostics/Log.h"),
            "Solver/Local.cpp": includes("Local.h"),
            "Solver/Local.h": "",
            "api/Execute.cpp": includes("api/ORVELKASTOSolver.h", "Solver/Solver.h", "package/Zip.h",
                                        "datamodel/core/Object.h"),
            "api/Version.cpp": includes("BuildInfo.h"),
            # Tools, tests and benchmarks sit on top.
            "tests/Solver/SolverTest.cpp": includes("api/ORVELKASTOSolver.h", "tests/support/TempFolder.h"),
            "tools/Host/Host.cpp": includes("Solver/Solver.h"),
        }
        generated = {"datamodel/schema/studies/Project.h": includes("datamodel/core/Object.h")}
        code, output = run(source, generated)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
