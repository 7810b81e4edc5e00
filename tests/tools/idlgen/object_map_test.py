#!/usr/bin/env python3
"""Tests of the object map the generator writes (--object-map) from a library's creatable coclasses
and their object_map(n) rows, and of the mistakes it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

from generator_run import GENERATOR, read, write

HEAD = """[uuid(0B2B7E4C-61F2-4C4B-9E8D-3E2D1C0B0A01), version(1.0)]
library L
{
};
"""
INTERFACES = """[part]
library L
{
  [dual] interface IA : IDispatch { HRESULT A(); };
  [dual] interface IB : IDispatch { HRESULT B(); };
};
"""
# Two creatable classes in a part, listed against their positions, and a noncreatable one.
CLASSES = """[part]
library L
{
  [object_map(7), cxx_class("CSecond"), cxx_header("two/second.h"), progid("V.Second.1")]
  coclass Second { [default] interface IB; };
  [object_map(2), cxx_class("CFirst"), cxx_header("one/first.h")]
  coclass First { [default] interface IA; };
  [noncreatable] coclass Hidden { [default] interface IA; };
};
"""


class ObjectMap(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def run_library(self, classes, function="Global::ObjectMap", options=None):
        files = [write(self.dir.name, n, t) for n, t in (("L.idl", HEAD), ("itfs.idl", INTERFACES),
                                                          ("classes.idl", classes))]
        out = os.path.join(self.dir.name, "out")
        if options is None:
            options = ["--object-map", function, "lib_object_map"]
        result = subprocess.run([sys.executable, GENERATOR, *files, out, *options], capture_output=True, text=True)
        return result, out

    def refused(self, classes, message):
        result, _ = self.run_library(classes)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(message, result.stderr)

    def test_rows_stand_in_position_order_with_their_classes_and_headers(self):
        result, out = self.run_library(CLASSES)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = read(os.path.join(out, "lib_object_map.h"))
        self.assertIn('#include "kx/com/module.h"', header)
        self.assertIn("namespace Global {\n\nconst _ATL_OBJMAP_ENTRY* ObjectMap();\n\n}", header)
        source = read(os.path.join(out, "lib_object_map.cpp"))
        for line in ['#include "lib_object_map.h"', '#include "kx/com/coclass.h"', '#include "one/first.h"',
                     '#include "two/second.h"', "const _ATL_OBJMAP_ENTRY* ObjectMap() {"]:
            self.assertIn(line, source)
        first = source.index("KX_OBJECT_ENTRY(CFirst)  // First")
        second = source.index("KX_OBJECT_ENTRY(CSecond)  // Second")
        self.assertLess(first, second, "position 2 before position 7, whatever the listing order")
        self.assertLess(source.index("BEGIN_OBJECT_MAP(map)"), first)
        self.assertLess(second, source.index("END_OBJECT_MAP()"))
        self.assertEqual(source.count("KX_OBJECT_ENTRY("), 2, "the noncreatable class has no row")

    def test_a_function_of_no_namespace_is_declared_at_file_scope(self):
        result, out = self.run_library(CLASSES, function="ModuleMap")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("\nconst _ATL_OBJMAP_ENTRY* ModuleMap();\n", read(os.path.join(out, "lib_object_map.h")))
        self.assertNotIn("namespace", read(os.path.join(out, "lib_object_map.cpp")))

    def test_the_rows_are_checked_without_the_map_too_and_write_nothing_else(self):
        result, out = self.run_library(CLASSES, options=[])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "lib_object_map.cpp")))
        self.assertNotIn("object_map", read(os.path.join(out, "classes.h")))
        bad = CLASSES.replace('object_map(2), cxx_class("CFirst"), ', "object_map(2), ")
        result, _ = self.run_library(bad, options=[])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("coclass 'First' with an object-map row needs cxx_class", result.stderr)

    def test_mistakes_are_refused_naming_the_class(self):
        cases = [
            ("a creatable class without row", CLASSES.replace('[object_map(2), cxx_class("CFirst"), '
                                                              'cxx_header("one/first.h")]', ""),
             "creatable coclass 'First' has no object_map(n)"),
            ("two rows at one position", CLASSES.replace("object_map(7)", "object_map(2)"),
             "object_map(2) of 'First' is the position of 'Second' already"),
            ("a row of a noncreatable class", CLASSES.replace("[noncreatable]", '[noncreatable, object_map(9), '
                                                             'cxx_class("CHidden"), cxx_header("h.h")]'),
             "noncreatable coclass 'Hidden' has no object-map row"),
            ("no header", CLASSES.replace(', cxx_header("one/first.h")', ""),
             "coclass 'First' with an object-map row needs cxx_header"),
            ("a position that is no number", CLASSES.replace("object_map(2)", "object_map(two)"),
             "object_map(...) takes a whole number"),
            ("a class that is no text", CLASSES.replace('cxx_class("CFirst")', "cxx_class(CFirst)"),
             "cxx_class(...) takes one quoted text"),
            ("a level attribute beside the row", CLASSES.replace('cxx_header("one/first.h")',
                                                                 'cxx_header("one/first.h"), entity(Second)'),
             "'entity' belongs to a class on a level"),
        ]
        for name, classes, message in cases:
            with self.subTest(name):
                self.refused(classes, message)


if __name__ == "__main__":
    unittest.main()
