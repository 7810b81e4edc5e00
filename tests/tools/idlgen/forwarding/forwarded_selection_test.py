#!/usr/bin/env python3
"""Tests of which interfaces get forwarding templates: KxForward for the [forwarded] ones and for
those a class skeleton of their own library forwards, KxDelegate for the [delegated] ones, nothing
for the rest; a class generated apart from the library (an extension, an importing description)
that forwards an interface without a template is refused, and C++ that names one fails to compile
with a message saying what to do."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from generator_run import check_syntax, expect_compiled, read, run_generator, write  # noqa: E402
from skeleton_test import ENTITIES, FACTORIES, HEAD  # noqa: E402

# Besides the levels' interfaces (all [forwarded]): the default interface of the library's own class
# (declared in another part than the class), one of an extension's class, a delegated one and one
# that nothing uses.
SELECTION = """[part] library L {
  [dual] interface IOwnBug : IDispatch { HRESULT O(); };
  [dual] interface IApartBug : IDispatch { HRESULT A(); };
  [dual, delegated] interface IWrapped : IDispatch { HRESULT W(); };
  [dual] interface IUnused : IDispatch { HRESULT U(); };
  dispinterface _DEvents { properties: methods: [id(1)] void Changed(); };
};"""
OWN_CLASSES = """[part] library L {
  [noncreatable, on(SimpleKeyField), cxx_class("app::COwnBug"), data_class("app::CBugData"),
   cxx_header("app/own_bug.h")]
  coclass OwnBug { [default] interface IOwnBug; };
};"""


def apart_class(default):
    return ("[part] library L {\n  [noncreatable, on(SimpleKeyField), cxx_class(\"app::CApart\"), "
            "data_class(\"app::CBugData\"), cxx_header(\"app/apart.h\")]\n"
            f"  coclass Apart {{ [default] interface {default}; }};\n}};")


def importer(default):
    """A description importing the library by its head, with a class on a level of its own."""
    return ("library M {\n  importlib(\"L.idl\");\n  [dual] interface IMine : IDispatch { HRESULT M(); };\n"
            "  [noncreatable, on(SimpleKeyField), cxx_class(\"app::CMine\"), data_class(\"app::CBugData\"), "
            f"cxx_header(\"app/mine.h\")]\n  coclass Mine {{ [default] interface {default}; }};\n}};")


class Library:
    """The library L in parts, generated with --forwarding and its own class's skeletons."""

    def __init__(self, directory, selection=SELECTION):
        self.dir = directory
        self.files = [write(directory, n, t) for n, t in (
            ("L.idl", HEAD), ("entities.idl", ENTITIES), ("factories.idl", FACTORIES),
            ("selection.idl", selection), ("own.idl", OWN_CLASSES))]
        self.out = os.path.join(directory, "out")
        self.result = run_generator(*self.files, self.out, "--forwarding", "--classes", self.files[-1])

    def read(self, name):
        return read(os.path.join(self.out, name))

    def extend(self, text):
        part = write(self.dir, "apart.idl", text)
        return run_generator(*self.files, os.path.join(self.dir, "apart"), "--extend", part, "--classes", part)

    def imported_by(self, text):
        path = write(self.dir, "M.idl", text)
        return run_generator(path, os.path.join(self.dir, "importer"), "--classes", path,
                             "--import-library", self.files[0], *[a for f in self.files[1:] for a in ("--import-part", f)])


def templates(text, kind):
    return re.findall(r"class " + kind + r"<(\w+), Derived, Base> : public Base \{", text)


class Selection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.lib = Library(cls.tmp.name)
        assert cls.lib.result.returncode == 0, cls.lib.result.stderr

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_each_part_gets_the_templates_of_its_used_interfaces_only(self):
        entities = ["IBug", "IBaseField2", "IBaseField3", "IBaseField4", "_IBaseField", "_IBaseFieldInternal",
                    "_IBaseFieldInternal2"]
        cases = [  # part, KxForward, KxDelegate
            ("entities", entities, []),
            ("selection", ["IOwnBug"], ["IWrapped"]),
            ("own", [], []),
        ]
        for stem, forwarded, delegated in cases:
            with self.subTest(stem):
                header, inl = self.lib.read(f"{stem}_forward.h"), self.lib.read(f"{stem}_forward.inl")
                self.assertEqual(templates(header, "KxForward"), forwarded)
                self.assertEqual(templates(inl, "KxDelegate"), delegated)
                for absent in ("IUnused", "IApartBug", "_DEvents"):
                    self.assertNotIn(absent, header + inl)

    def test_the_own_class_instantiates_and_includes_the_template_of_its_default_interface(self):
        skeleton, sources = self.lib.read("own_classes.h"), self.lib.read("own_classes.cpp")
        self.assertIn('#include "selection_forward.h"', skeleton)
        self.assertIn('#include "entities_forward.h"', skeleton)
        self.assertIn('#include "selection_forward.inl"', sources)
        self.assertIn("template class KxForward<IOwnBug, app::COwnBug, IDispatchImpl<IOwnBug>>;", sources)

    def test_the_marks_change_no_other_output(self):
        with tempfile.TemporaryDirectory() as other:
            unmarked = Library(other, SELECTION.replace("[dual, delegated]", "[dual]"))
            self.assertEqual(unmarked.result.returncode, 0, unmarked.result.stderr)
            for name in ("selection.h", "selection_tables.cpp", "entities.h", "L_fwd.h", "own_classes.h"):
                self.assertEqual(unmarked.read(name), self.lib.read(name), name)
            self.assertEqual(templates(unmarked.read("selection_forward.inl"), "KxDelegate"), [])

    def test_a_class_generated_apart_forwards_only_what_its_library_emits(self):
        refused = "which has no forwarding template: a class generated apart from its library (selection.idl)"
        cases = [  # what, run, error (None: accepted)
            ("extension, unmarked default", lambda: self.lib.extend(apart_class("IApartBug")),
             "apart.idl:3: error: the level SimpleKeyField of 'Apart' forwards 'IApartBug', " + refused),
            ("extension, default of the library's own class", lambda: self.lib.extend(apart_class("IOwnBug")), None),
            ("extension, [forwarded] default", lambda: self.lib.extend(apart_class("IBug")), None),
            ("importer, unmarked default", lambda: self.lib.imported_by(importer("IUnused")),
             "M.idl:5: error: the level SimpleKeyField of 'Mine' forwards 'IUnused', " + refused),
            ("importer, its own default", lambda: self.lib.imported_by(importer("IMine")), None),
        ]
        for what, run, error in cases:
            with self.subTest(what):
                result = run()
                if error is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(error, result.stderr)
                    self.assertTrue(result.stderr.rstrip().endswith("mark it [forwarded]"), result.stderr)

    def test_marks_on_what_gets_no_templates_are_refused(self):
        cases = [
            ("dispinterface _DEvents { properties: methods: [id(1)] void Changed(); };", "[forwarded] ",
             "dispinterface '_DEvents' gets no forwarding templates"),
            ("[dual] interface IUnused", "[dual, forwarded(IBug)] interface IUnused", "'forwarded' takes no arguments"),
        ]
        for old, new, error in cases:
            with self.subTest(error), tempfile.TemporaryDirectory() as other:
                text = SELECTION.replace(old, new if "(" in new else new + old)
                result = Library(other, text).result
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(error, result.stderr)


# C++ naming a template of an interface of the selection part: it compiles where the template was
# emitted and fails with the support header's message where it was not.
PROGRAM = """
#include "selection_forward.h"
struct Object;
using Named = TEMPLATE<INTERFACE, Object, INTERFACE>;
static_assert(sizeof(Named) > 0);
"""


class WhatCompiles(unittest.TestCase):
    CASES = [
        ("KxForward", "IOwnBug", None),
        ("KxForward", "IUnused", "KxForward<I, ...>: no forwarding template of I is visible: mark I [forwarded]"),
        ("KxForward", "IWrapped", "KxForward<I, ...>: no forwarding template of I is visible"),
        ("KxDelegate", "IUnused", "KxDelegate<I, ...>: no delegating template of I is visible: mark I [delegated]"),
    ]

    def test_table(self):
        with tempfile.TemporaryDirectory() as d:
            lib = Library(d)
            self.assertEqual(lib.result.returncode, 0, lib.result.stderr)
            for template, interface, error in self.CASES:
                with self.subTest(f"{template}<{interface}>"):
                    text = PROGRAM.replace("TEMPLATE", template).replace("INTERFACE", interface)
                    compiled = check_syntax(write(d, "program.cpp", text), [lib.out])
                    expect_compiled(self, compiled, error)


if __name__ == "__main__":
    unittest.main()
