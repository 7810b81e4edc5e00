#!/usr/bin/env python3
"""Tests of the list of built factory classes the generator writes (--built-list) from the factory
coclasses on a level that name their factory_class(...), the kFactoryClass their skeletons state,
and the names it refuses when given the factory table (--factory-table)."""

import os
import subprocess
import sys
import tempfile
import unittest

from skeleton_test import CLASSES, ENTITIES, FACTORIES, GENERATOR, HEAD, ROOT, write

# The table's reader, as the build passes it (the folder of the real table).
READER = os.path.join(ROOT, "marvalis", "metadata")

# Rows in the factory table's form: the factory class, its value, property and by-type-code flag
# are the last four columns; a class named apart from its C++ class gives it in parentheses.
TABLE = """# code | table | ... | coclass | factory class | class value | connection property | by type code
2 | BUG  | BG_ATTACHMENT | BG_BUG_ID | BG_BUG_VER_STAMP | - | 0 | - | FetchRange | Bug  | CBugFactory | 0 | BugFactory (1) | yes
3 | COND | - | CN_COND_ID | - | - | 0 | - | FetchRange | Condition | - | - | - | -
- | -    | - | - | - | - | - | - | - | - | CStubFactory (SimpleStub) | 100 | - | -
"""
STUB = ('  [noncreatable, on(SimpleKeyFactory), cxx_class("app::CTestStub"), entity(Bug), factory_class(SimpleStub), '
        'cxx_header("app/stub.h")]\n  coclass StubFactory { [default] interface IBugFactory; };\n')


# The library's own classes name their levels' lists of lines (empty here: the levels of these
# tests answer nothing the classes must list).
LEVEL_LISTS = "  lines SimpleKeyFieldLevel { };\n  lines SimpleKeyFactoryLevel { };\n};"


def own_classes(text):
    """The classes part with each coclass naming its level's list, as the library's own do."""
    return text.replace("coclass Bug { [default] interface IBug; };",
                        "coclass Bug { [default] interface IBug; lines SimpleKeyFieldLevel; };").replace(
        "coclass BugFactory { [default] interface IBugFactory; };",
        "coclass BugFactory { [default] interface IBugFactory; lines SimpleKeyFactoryLevel; };")


def with_factory_class(text, name="Bug", cxx_class="CBugFactory"):
    """The classes part with BugFactory naming factory_class(name) and its C++ class cxx_class."""
    return text.replace('cxx_class("CBugFactory"), entity(Bug),',
                        f'cxx_class("{cxx_class}"), entity(Bug), factory_class({name}),')


class FactoryList(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.table = write(self.dir.name, "types.txt", TABLE)

    def tearDown(self):
        self.dir.cleanup()

    def run_extension(self, classes, function="app::BuiltClasses", options=()):
        """Generates the classes part as an extension with its list; (result, out folder)."""
        entities = ENTITIES.rsplit("}", 1)[0] + LEVEL_LISTS
        files = [write(self.dir.name, n, t) for n, t in (("L.idl", HEAD), ("entities.idl", entities),
                                                          ("factories.idl", FACTORIES))]
        part = write(self.dir.name, "classes.idl", classes)
        out = os.path.join(self.dir.name, "out")
        args = [sys.executable, GENERATOR, *files, out, "--extend", part, "--classes", part,
                "--built-list", function, "built", "--factory-table", self.table, READER, *options]
        return subprocess.run(args, capture_output=True, text=True), out

    def run_single(self, coclasses):
        """Generates a one-file library (not an extension) with its coclasses and list."""
        body = ENTITIES.split("{", 1)[1].rsplit("}", 1)[0] + FACTORIES.split("{", 1)[1].rsplit("}", 1)[0]
        path = write(self.dir.name, "Lib.idl", "library L {\n" + body + coclasses + "\n};")
        out = os.path.join(self.dir.name, "single")
        args = [sys.executable, GENERATOR, path, out, "--forwarding", "--classes", path,
                "--built-list", "Global::BuiltClasses", "built", "--factory-table", self.table, READER]
        return subprocess.run(args, capture_output=True, text=True), out

    def read(self, out, name):
        with open(os.path.join(out, name)) as f:
            return f.read()

    def test_each_factory_class_gets_its_entry_and_its_skeleton_states_it(self):
        classes = with_factory_class(CLASSES, cxx_class="app::CTestBugFactory").replace("};\n};", "};\n" + STUB + "};")
        result, out = self.run_extension(classes)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read(out, "built.h")
        self.assertIn("namespace app {\n\nstd::span<const KxBuiltFactoryClass> BuiltClasses();\n"
                      "std::span<const KxBuiltEntityData> BuiltClassesEntityData();\n\n}", header)
        source = self.read(out, "built.cpp")
        for line in ['#include "built.h"', '#include "connection/table_factory_creator.h"', '#include "app/bug_factory.h"',
                     '#include "app/stub.h"', "std::span<const KxBuiltFactoryClass> BuiltClasses() {",
                     "      KxBuiltTableFactory<app::CTestBugFactory>(KxFactoryClass::kBug),",
                     "      KxBuiltTableFactory<app::CTestStub>(KxFactoryClass::kSimpleStub),", "  return kBuilt;"]:
            self.assertIn(line, source)
        self.assertEqual(source.count("KxBuiltTableFactory<"), 2)
        # The entity's data class is registered for the bug row's type code; the stub's row has
        # none, so its factory (of the same entity) registers nothing.
        self.assertIn('#include "app/bug.h"', source)
        self.assertIn("std::span<const KxBuiltEntityData> BuiltClassesEntityData() {", source)
        self.assertIn("      {KxFactoryClass::kBug, &KxMakeEntityData<app::CBugData>},", source)
        self.assertEqual(source.count("&KxMakeEntityData<"), 1)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn('#include "connection/kx_factory_class.h"', skeleton)
        self.assertIn("  static constexpr KxFactoryClass kFactoryClass = KxFactoryClass::kBug;", skeleton)
        self.assertIn("  static constexpr KxFactoryClass kFactoryClass = KxFactoryClass::kSimpleStub;", skeleton)

    def test_without_factory_classes_the_list_is_empty_and_the_skeletons_unchanged(self):
        result, out = self.run_extension(CLASSES, function="BuiltClasses")
        self.assertEqual(result.returncode, 0, result.stderr)
        source = self.read(out, "built.cpp")
        self.assertIn("std::span<const KxBuiltFactoryClass> BuiltClasses() {\n  return {};\n}", source)
        self.assertNotIn("namespace", source)
        self.assertNotIn("table_factory_creator.h", source)
        skeleton = self.read(out, "classes_classes.h")
        self.assertNotIn("kFactoryClass", skeleton)
        self.assertNotIn("kx_factory_class.h", skeleton)

    def test_only_a_data_class_named_beside_its_entity_is_registered(self):
        # data_class: its creator for the row's type code; data_name: its folder registers it.
        cases = [('data_class("app::CBugData")', ["      {KxFactoryClass::kBug, &KxMakeEntityData<app::CBugData>},"]),
                 ('data_name("CKxBaseBug")', [])]
        for data, entries in cases:
            with self.subTest(data=data):
                classes = with_factory_class(CLASSES).replace('data_class("app::CBugData")', data)
                result, out = self.run_extension(classes)
                self.assertEqual(result.returncode, 0, result.stderr)
                source = self.read(out, "built.cpp")
                body = source[source.index("BuiltClassesEntityData() {"):]
                self.assertEqual([line for line in body.splitlines() if "KxMakeEntityData" in line], entries)
                self.assertEqual('#include "app/bug.h"' in source, bool(entries))

    def test_an_entity_whose_row_has_no_built_factory_gets_a_creator_bound_to_its_class(self):
        # Condition is the coclass of the COND row (code 3), whose factory class is not built here:
        # its data objects come bound to a new app::CCondition. Bug is its built factory's entity.
        condition = ('  [noncreatable, on(SimpleKeyField), cxx_class("app::CCondition"), data_class("app::CCondData"), '
                     'cxx_header("app/condition.h")]\n  coclass Condition { [default] interface IBug; };\n')
        cases = [("a data class", condition,
                  ["      {KxFactoryClass::kBug, &KxMakeEntityData<app::CBugData>},",
                   "      {KxFactoryClass{}, &KxMakeBoundEntityData<app::CCondition, app::CCondData>, 3},"]),
                 ("a registered data class", condition.replace('data_class("app::CCondData")', 'data_name("CCondData")'),
                  ["      {KxFactoryClass::kBug, &KxMakeEntityData<app::CBugData>},"]),
                 ("a coclass of no row", condition.replace("coclass Condition", "coclass Other"),
                  ["      {KxFactoryClass::kBug, &KxMakeEntityData<app::CBugData>},"])]
        for name, coclass, entries in cases:
            with self.subTest(name):
                classes = with_factory_class(CLASSES).replace("};\n};", "};\n" + coclass + "};")
                result, out = self.run_extension(classes)
                self.assertEqual(result.returncode, 0, result.stderr)
                source = self.read(out, "built.cpp")
                body = source[source.index("BuiltClassesEntityData() {"):]
                self.assertEqual([line for line in body.splitlines() if "EntityData<" in line], entries)
                bound = len(entries) > 1
                self.assertEqual('#include "framework/bound_entity_data.h"' in source, bound)
                self.assertEqual('#include "app/condition.h"' in source, bound)

    def test_the_library_own_class_is_the_row_class(self):
        bug = ('[noncreatable, on(SimpleKeyField), cxx_class("app::CBug"), data_class("app::CBugData"), '
               'cxx_header("bug.h")] coclass Bug { [default] interface IBug; };\n')
        factory = ('[noncreatable, on(SimpleKeyFactory), cxx_class("{cls}"), entity(Bug), factory_class(Bug), '
                   'cxx_header("bug_factory.h")] coclass BugFactory {{ [default] interface IBugFactory; }};')
        result, out = self.run_single(bug + factory.format(cls="app::CBugFactory"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("KxBuiltTableFactory<app::CBugFactory>(KxFactoryClass::kBug),", self.read(out, "built.cpp"))
        result, _ = self.run_single(bug + factory.format(cls="app::CPilotFactory"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r"Lib\.idl:\d+: error: coclass 'BugFactory' is the class CBugFactory of the "
                         r"factory table, not app::CPilotFactory\n$")

    def test_an_extension_of_the_library_own_classes_names_the_row_class(self):
        # A test extension names its classes as it likes; one holding the library's own classes
        # (--own-classes) names each factory coclass's class as its row does.
        renamed = with_factory_class(CLASSES, cxx_class="app::CTestBugFactory")
        result, out = self.run_extension(renamed)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("KxBuiltTableFactory<app::CTestBugFactory>(KxFactoryClass::kBug),", self.read(out, "built.cpp"))
        result, _ = self.run_extension(own_classes(renamed), options=("--own-classes",))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r"classes\.idl:4: error: coclass 'BugFactory' is the class CBugFactory of "
                         r"the factory table, not app::CTestBugFactory\n$")
        result, out = self.run_extension(own_classes(with_factory_class(CLASSES, cxx_class="app::CBugFactory")),
                                         options=("--own-classes",))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("KxBuiltTableFactory<app::CBugFactory>(KxFactoryClass::kBug),", self.read(out, "built.cpp"))

    def test_names_outside_the_table_and_repeated_classes_are_refused_with_their_line(self):
        cases = [
            (with_factory_class(CLASSES, name="Nope"), 4, "factory_class(Nope) names no factory class of the factory table"),
            (with_factory_class(CLASSES, name="Condition"), 4, "factory_class(Condition) names no factory class"),
            (with_factory_class(CLASSES).replace("};\n};", "};\n" + STUB.replace("(SimpleStub)", "(Bug)") + "};"), 6,
             "factory_class(Bug) is named by coclass 'BugFactory' already"),
            (CLASSES.replace('cxx_header("app/bug.h")]', 'factory_class(Bug), cxx_header("app/bug.h")]'), 2,
             "factory_class(...) is for a factory level, not SimpleKeyField"),
        ]
        for text, line, message in cases:
            with self.subTest(message=message):
                result, _ = self.run_extension(text)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"classes.idl:{line}: error: {message}", result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, "one short line, no traceback")


if __name__ == "__main__":
    unittest.main()
