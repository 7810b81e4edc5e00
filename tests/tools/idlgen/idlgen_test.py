#!/usr/bin/env python3
"""Tests of the interface generator: id derivation and numbering, determinism, error messages, and
libraries joined from a head and part files."""

import os
import shutil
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

    def test_a_property_get_may_give_several_values_through_out_parameters(self):
        lib = load("library L { [dual] interface I : IDispatch {"
                   " [propget] HRESULT Version([out] LONG* major, [out] LONG* minor); }; };", self.dir.name)
        self.assertEqual(members(lib, "I"), [("Version", "propget", 1)])
        self.assertEqual([p.is_retval for p in lib.interfaces["I"].members[0].params], [False, False])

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
        ("library L {\n  [dual] interface I : IDispatch {\n    [propget] HRESULT P([out] LONG* a, [in] LONG x);\n  };\n};",
         3, "needs an [out, retval]"),
        ("library L {\n  [dual] interface I : IDispatch {\n    [propget] HRESULT P([out] LONG* a, [out, retval] LONG* b, [out] LONG* c);\n  };\n};",
         3, "[retval] is the last parameter"),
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


HEAD = """[uuid(0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F), version(2.1)]
library Joined { };
"""
PART_A = """[part] library Joined {
  typedef enum tagShade { shLight = 1, shDark = 2 } Shade;
  [dual] interface IShape : IDispatch {
    HRESULT Area([out, retval] DOUBLE* area);
    [propget] HRESULT Shade([out, retval] Shade* shade);
  };
  coclass Shape { [default] interface IShape; };
};
"""
PART_B = """[part] library Joined {
  [dual] interface ICircle : IShape {
    HRESULT Grow([in, defaultvalue(shDark)] Shade shade, [out, retval] ICircle** bigger);
    [id(9)] HRESULT Radius([out, retval] DOUBLE* r);
    HRESULT Owner([out, retval] IShape** owner);
  };
};
"""
CIRCLE = """  [dual] interface ICircle : IShape {
    HRESULT Grow([in, defaultvalue(shDark)] Shade shade, [out, retval] ICircle** bigger);
    [id(9)] HRESULT Radius([out, retval] DOUBLE* r);
    HRESULT Owner([out, retval] IShape** owner);
  };
"""


def write_files(directory, files):
    paths = []
    for name, text in files:
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write(text)
        paths.append(path)
    return paths


def join(directory, files):
    return idlgen.Loader().join(write_files(directory, files))


def run_joined(directory, files):
    paths = write_files(directory, files)
    out = os.path.join(directory, "out")
    return subprocess.run([sys.executable, GENERATOR, *paths, out], capture_output=True, text=True), out


def ids(files, interface):
    itf = next(f.interfaces[interface] for f in files if interface in f.interfaces)
    return itf.uuid, [(m.name, m.kind, m.dispid) for m in itf.members]


def read(directory, name):
    with open(os.path.join(directory, name)) as f:
        return f.read()


class JoinedLibrary(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_parts_form_one_library_with_the_heads_id_and_version(self):
        files = join(self.dir.name, [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)])
        self.assertEqual([f.stem for f in files], ["Joined", "a", "b"])
        for f in files:
            self.assertEqual((f.name, f.uuid, f.version),
                             ("Joined", uuid.UUID("0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F"), (2, 1)))
        # Derived ids hash the library's name, whichever part declares the interface.
        self.assertEqual(ids(files, "IShape")[0], idlgen.derived_uuid("Joined", "IShape"))
        self.assertEqual(ids(files, "ICircle")[0], idlgen.derived_uuid("Joined", "ICircle"))
        # The part's numbering continues after its base's members, declared in the other part.
        self.assertEqual(ids(files, "ICircle")[1], [("Grow", "method", 3), ("Radius", "method", 9),
                                                     ("Owner", "method", 4)])
        result, out = run_joined(self.dir.name, [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["Joined.h", "Joined_fwd.h", "Joined_tables.cpp", "a.h",
                                                   "a_tables.cpp", "b.h", "b_tables.cpp"])

    def test_moving_a_declaration_between_parts_keeps_its_ids(self):
        part_a_with_circle = PART_A.replace("  coclass", CIRCLE + "  coclass")
        layouts = {
            "in the second part": [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)],
            "in the first part": [("Joined.idl", HEAD), ("a.idl", part_a_with_circle),
                                  ("b.idl", "[part] library Joined { };")],
            "head between the parts": [("b.idl", PART_B), ("Joined.idl", HEAD), ("a.idl", PART_A)],
        }
        seen = {}
        for layout, files in layouts.items():
            with self.subTest(layout=layout), tempfile.TemporaryDirectory() as d:
                if layout == "head between the parts":
                    # An enumerator in a default value must come from its own part or an earlier one.
                    files = [("b.idl", PART_B.replace("defaultvalue(shDark)", "defaultvalue(2)"))] + files[1:]
                joined = join(d, files)
                seen[layout] = (ids(joined, "ICircle"), ids(joined, "IShape"))
                result, out = run_joined(d, files)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn('#include "Joined_fwd.h"', read(out, "b.h"))
        self.assertEqual(len(set(map(repr, seen.values()))), 1, seen)

    def test_a_part_uses_another_parts_declarations(self):
        result, out = run_joined(self.dir.name, [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)])
        self.assertEqual(result.returncode, 0, result.stderr)
        b = read(out, "b.h")
        # The base's definition comes from its part's header; ids and enums from the forward header.
        self.assertIn('#include "Joined_fwd.h"\n#include "a.h"\n', b)
        self.assertIn("struct ICircle : public IShape {", b)
        self.assertIn("virtual HRESULT Grow(Shade shade, ICircle** bigger) = 0;", b)
        self.assertNotIn("IID_ICircle =", b)
        self.assertNotIn("typedef enum", b)
        a = read(out, "a.h")
        self.assertNotIn('#include "b.h"', a)
        self.assertIn("struct KxClass_Shape {", a)
        self.assertIn("&KxDispTable_IShape, &ICircle_to_base", read(out, "b_tables.cpp"))

    @unittest.skipUnless(shutil.which("c++"), "needs a C++ compiler")
    def test_generated_files_compile_each_on_its_own(self):
        result, out = run_joined(self.dir.name, [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)])
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in ["a_tables.cpp", "b_tables.cpp"]:  # each includes its header, which includes the rest
            with self.subTest(file=name):
                source = os.path.join(out, name)
                check = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-x", "c++",
                                        "-I", os.path.join(ROOT, "platform", "include"), "-I", out, source],
                                       capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stderr[-3000:])

    def test_forward_header_declares_the_whole_library(self):
        result, out = run_joined(self.dir.name, [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)])
        self.assertEqual(result.returncode, 0, result.stderr)
        fwd = read(out, "Joined_fwd.h")
        self.assertIn("inline constexpr GUID LIBID_Joined = {0x0B1C2D3E, 0x4F50, 0x4617, "
                      "{0x88, 0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}};", fwd)
        self.assertIn('KxTypeLib_Joined = {u"Joined", &LIBID_Joined, 2, 1};', fwd)
        for line in ["struct IShape;", "struct ICircle;", "KX_DECLARE_IID(IShape, IID_IShape)",
                     "KX_DECLARE_IID(ICircle, IID_ICircle)", "inline constexpr IID IID_ICircle",
                     "inline constexpr CLSID CLSID_Shape", "typedef enum tagShade : int {", "  shDark = 2,"]:
            self.assertIn(line, fwd)
        self.assertNotIn("virtual", fwd)
        self.assertNotIn('#include "a.h"', fwd)
        for name in ["Joined.h", "a.h", "b.h"]:
            self.assertNotIn("LIBID_", read(out, name), name)

    ERRORS = [
        ("a part of an unknown library",
         [("Joined.idl", HEAD), ("a.idl", PART_A), ("c.idl", "\n[part] library Other { };")],
         "c.idl:2:", "part of library 'Other', which is not the library of the head 'Joined.idl'"),
        ("two heads",
         [("Joined.idl", HEAD), ("a.idl", PART_A), ("h.idl", "[uuid(0B1C2D3E-4F50-4617-8829-3A4B5C6D7E90)]\n"
                                                             "library Joined { };")],
         "h.idl:2:", "a second head of a library (the head is 'Joined.idl')"),
        ("no head", [("a.idl", PART_A), ("b.idl", PART_B)], "a.idl:1:", "no head among the files"),
        ("a part with a uuid", [("Joined.idl", HEAD), ("c.idl", "[part, uuid(0B1C2D3E-4F50-4617-8829-3A4B5C6D7E90)]"
                                                                 " library Joined { };")],
         "c.idl:1:", "a part takes no uuid"),
        ("a name in two parts", [("Joined.idl", HEAD), ("a.idl", PART_A),
                                 ("c.idl", "[part] library Joined {\n  interface IShape : IUnknown {};\n};")],
         "c.idl:2:", "'IShape' is declared twice"),
        ("parts deriving from each other",
         [("Joined.idl", HEAD),
          ("c.idl", "[part] library Joined {\n interface IC1 : IUnknown {};\n interface IC2 : ID1 {};\n};"),
          ("d.idl", "[part] library Joined {\n interface ID1 : IC1 {};\n};")],
         "c.idl:1:", "parts derive interfaces from each other in a circle (c.idl -> d.idl -> c.idl)"),
    ]

    def test_errors_name_the_file_and_line(self):
        for case, files, where, message in self.ERRORS:
            with self.subTest(case=case), tempfile.TemporaryDirectory() as d:
                result, _ = run_joined(d, files)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{where} error: {message}", result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, "one short line, no traceback")

    @unittest.skipUnless(shutil.which("c++"), "needs a C++ compiler")
    def test_a_description_in_another_folder_imports_the_library_by_its_head(self):
        lib_dir = os.path.join(self.dir.name, "joined")
        user_dir = os.path.join(self.dir.name, "user")
        os.makedirs(lib_dir)
        os.makedirs(user_dir)
        head, part_a, part_b = write_files(lib_dir, [("Joined.idl", HEAD), ("a.idl", PART_A), ("b.idl", PART_B)])
        user = write_files(user_dir, [("User.idl", """library User {
  importlib("../joined/Joined.idl");
  [dual] interface IRing : ICircle { HRESULT Width([out, retval] DOUBLE* w); };
  [noncreatable] coclass Ring { interface IRing; interface IShape; [via(IRing)] interface ICircle; };
};""")])[0]
        out = os.path.join(self.dir.name, "out")
        result = subprocess.run([sys.executable, GENERATOR, user, out, "--import-library", head,
                                 "--import-part", part_a, "--import-part", part_b], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = read(out, "User.h")
        # The head's header brings the forward header; the base's part header its definition.
        self.assertIn('#include "Joined.h"\n#include "b.h"\n', header)
        self.assertIn("KxMapVia<IShape, IRing>, KxMapVia<ICircle, IRing>", header)
        self.assertIn("&KxDispTable_ICircle", read(out, "User_tables.cpp"))
        # The library's own files are generated by its own target: compile against them.
        result = subprocess.run([sys.executable, GENERATOR, head, part_a, part_b, out], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        check = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-x", "c++", "-I",
                                os.path.join(ROOT, "platform", "include"), "-I", out,
                                os.path.join(out, "User_tables.cpp")], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr[-3000:])
        # Without its parts the head alone declares nothing.
        result = run(user, os.path.join(self.dir.name, "alone"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("User.idl:3: error:", result.stderr)

    def test_a_part_alone_is_refused(self):
        path = write_files(self.dir.name, [("a.idl", PART_A)])[0]
        result = run(path, os.path.join(self.dir.name, "out"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("a.idl:1: error: a part of library 'Joined' is generated together with its head", result.stderr)


def enum_library(name, library_uuid, values):
    return (f"[uuid({library_uuid})]\nlibrary {name} {{\n"
            f"  typedef enum tagMode {{ {values} }} Mode;\n"
            f"  interface I{name}Use : IUnknown {{ HRESULT Set([in] Mode mode); }};\n}};\n")


class SharedEnums(unittest.TestCase):
    """Two libraries may declare one enum; a file that includes both headers compiles when they
    declare it alike and fails, naming the enum, when they do not."""

    @unittest.skipUnless(shutil.which("c++"), "needs a C++ compiler")
    def test_headers_of_two_libraries_with_one_enum_compile_together_only_when_alike(self):
        # (case, the second library's enumerators, the compiler's complaint or None)
        cases = [("alike", "mOff = 0, mOn = 2", None),
                 ("fewer enumerators", "mOff = 0", None),
                 ("other value", "mOff = 0, mOn = 3", "enum tagMode is declared alike in every library"),
                 ("an enumerator the first lacks", "mOff = 0, mOn = 2, mAuto = 4", "mAuto")]
        for case, second, complaint in cases:
            with self.subTest(case=case), tempfile.TemporaryDirectory() as d:
                out = os.path.join(d, "out")
                first_path, second_path = write_files(d, [
                    ("First.idl", enum_library("First", "1A2B3C4D-0000-4000-8000-000000000001", "mOff = 0, mOn = 2")),
                    ("Second.idl", enum_library("Second", "1A2B3C4D-0000-4000-8000-000000000002", second))])
                for path in (first_path, second_path):
                    result = run(path, out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                source = os.path.join(d, "both.cpp")
                with open(source, "w") as f:
                    f.write('#include "First.h"\n#include "Second.h"\nMode both = mOn;\n')
                check = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-I",
                                        os.path.join(ROOT, "platform", "include"), "-I", out, source],
                                       capture_output=True, text=True)
                self.assertEqual(check.returncode == 0, complaint is None, check.stderr[-3000:])
                if complaint:
                    self.assertIn(complaint, check.stderr)


if __name__ == "__main__":
    unittest.main()
