#!/usr/bin/env python3
"""Tests of the interface generator: id derivation and numbering, determinism, error messages."""

import os
import subprocess
import sys
import tempfile
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")
TEST_LIB = os.path.join(ROOT, "idl", "test", "KxTestLib.idl")

sys.path.insert(0, os.path.dirname(GENERATOR))
import idlgen  # noqa: E402


def run(idl_path, out_dir):
    return subprocess.run([sys.executable, GENERATOR, idl_path, out_dir],
                          capture_output=True, text=True)


def load(text, directory):
    path = os.path.join(directory, "Lib.idl")
    with open(path, "w") as f:
        f.write(text)
    return idlgen.Loader()(path)


def members(lib, interface):
    return [(m.name, m.kind, m.dispid) for m in lib.interfaces[interface].members]


class Determinism(unittest.TestCase):
    def test_two_runs_give_identical_files(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            self.assertEqual(run(TEST_LIB, a).returncode, 0)
            self.assertEqual(run(TEST_LIB, b).returncode, 0)
            self.assertEqual(sorted(os.listdir(a)), sorted(os.listdir(b)))
            for name in os.listdir(a):
                with open(os.path.join(a, name)) as fa, open(os.path.join(b, name)) as fb:
                    self.assertEqual(fa.read(), fb.read(), name)

    def test_derived_uuid_is_pinned(self):
        # Released ids never change: this value is what KxTestLib.ITestOther got first.
        self.assertEqual(idlgen.derived_uuid("KxTestLib", "ITestOther"),
                         uuid.UUID("4e924679-b87c-5ff3-a8ed-b4f8f09ed25d"))
        self.assertNotEqual(idlgen.derived_uuid("KxTestLib", "ITestOther"),
                            idlgen.derived_uuid("OtherLib", "ITestOther"))


class Ids(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_numbering_skips_ids_of_the_chain_and_keeps_explicit_ones(self):
        lib = load("""
            library L {
              [dual] interface IA : IDispatch {
                [id(2)] HRESULT Two();
                HRESULT First();
                [propget] HRESULT P([out, retval] LONG* v);
                [propput] HRESULT P([in] LONG v);
              };
              [dual] interface IB : IA {
                HRESULT Next();
                [id(0x10005)] HRESULT High();
                [propput, id(7)] HRESULT Q([in] LONG v);
                [propget] HRESULT Q([out, retval] LONG* v);
                HRESULT After();
              };
            };""", self.dir.name)
        self.assertEqual(members(lib, "IA"), [("Two", "method", 2), ("First", "method", 1),
                                              ("P", "propget", 3), ("P", "propput", 3)])
        self.assertEqual(members(lib, "IB"), [("Next", "method", 4), ("High", "method", 0x10005),
                                              ("Q", "propput", 7), ("Q", "propget", 7),
                                              ("After", "method", 5)])

    def test_missing_uuids_are_derived_from_library_and_name(self):
        lib = load("library L { interface I : IUnknown { HRESULT F(); }; coclass C { interface I; }; };",
                   self.dir.name)
        self.assertEqual(lib.interfaces["I"].uuid, idlgen.derived_uuid("L", "I"))
        self.assertEqual(lib.uuid, idlgen.derived_uuid("L", "L"))

    def test_importlib_reaches_the_other_library(self):
        with open(os.path.join(self.dir.name, "Base.idl"), "w") as f:
            f.write("library B { typedef enum tagE { eOne = 1 } E; [dual] interface IBase : IDispatch { HRESULT F(); }; };")
        lib = load('library L { importlib("Base.idl"); [dual] interface IX : IBase { HRESULT G([in, defaultvalue(eOne)] E e); }; };',
                   self.dir.name)
        self.assertEqual(members(lib, "IX"), [("G", "method", 2)])
        self.assertEqual(lib.interfaces["IX"].members[0].params[0].default[1], 1)


class Errors(unittest.TestCase):
    CASES = [
        ("library L {\n  interface I : IUnknown {\n    HRESULT F(LONG x)\n  };\n};", 4, "expected ';'"),
        ("library L {\n  [dual] interface I : IDispatch {\n    HRESULT F([in] FOO x);\n  };\n};", 3,
         "'FOO' is not an automation type"),
        ("library L {\n  [dual] interface I : IDispatch {\n    HRESULT F();\n    HRESULT f();\n  };\n};", 4,
         "only in case"),
        ("library L {\n  [dual] interface I : IDispatch {\n    [id(1)] HRESULT F();\n    [id(1)] HRESULT G();\n  };\n};",
         4, "already used"),
        ("library L {\n  [dual] interface I : IMissing {\n  };\n};", 2, "unknown base interface"),
        ("library L {\n  [wrong] interface I : IUnknown {};\n};", 2, "unknown attribute 'wrong'"),
        ("library L {\n  [dual] interface I : IDispatch {\n    HRESULT F([in, optional] LONG x);\n  };\n};", 3,
         "needs a defaultvalue"),
        ("library L {\n  [dual] interface I : IDispatch {\n    [propget] HRESULT P([in] LONG x);\n  };\n};", 3,
         "needs an [out, retval]"),
        ("library L {\n  [dual] interface I : IUnknown {};\n};", 2, "must derive from IDispatch"),
        ('library L {\n  importlib("Nowhere.idl");\n};', 2, "cannot read"),
        ("library L {\n  interface I : IUnknown {\n    HRESULT F(\"x\");\n", 3, "expected a type"),
        ("interface I : IUnknown {};", 1, "no library block"),
        ("library L {\n  typedef enum tagE { A = 1, A = 2 } E;\n};", 2, "declared twice"),
    ]

    def test_syntax_and_meaning_errors_name_file_and_line(self):
        with tempfile.TemporaryDirectory() as d:
            for text, line, message in self.CASES:
                with self.subTest(message=message):
                    path = os.path.join(d, "Bad.idl")
                    with open(path, "w") as f:
                        f.write(text)
                    result = run(path, os.path.join(d, "out"))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(f"Bad.idl:{line}: error:", result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertEqual(result.stderr.count("\n"), 1, "one short line, no traceback")


if __name__ == "__main__":
    unittest.main()
