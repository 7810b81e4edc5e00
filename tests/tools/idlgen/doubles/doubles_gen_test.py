#!/usr/bin/env python3
"""Tests of the generator's bases of test doubles (--doubles): the members each KxNotImplemented<I>
declares, and, compiled against the support header, that a double writing no member is complete."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")
CXX = os.environ.get("KX_CXX", "c++")

IMPORTED = """
library Imported {
  [dual] interface IOuter : IDispatch { HRESULT Count([in] LONG n, [out, retval] LONG* r); };
};
"""

LIB = """
library Doubled {
  importlib("Imported.idl");
  [dual] interface IPlain : IDispatch {
    [propget] HRESULT Name([out, retval] BSTR* name);
    [propput] HRESULT Name([in] BSTR name);
    [propputref] HRESULT Owner([in] IDispatch* owner);
  };
  [dual] interface IMore : IPlain {
    HRESULT Find([in] BSTR text, [in, optional] VARIANT from, [in, defaultvalue(-1)] LONG limit,
                 [out, retval] IMore** found);
    HRESULT Sum([in] SAFEARRAY(LONG) values, [in, lcid] LONG lcid, [out, retval] DOUBLE* total);
  };
  [oleautomation] interface IServed : IUnknown {
    [server_function] HRESULT Get([in] BSTR Request, [out] BSTR* OutData);
    HRESULT Local([in] BSTR param);
  };
  [dual] interface IFromImport : IOuter { HRESULT Own(); };
  interface _IRaw : IUnknown { HRESULT Bind([in] void* data, [in] DWORD size); };
  dispinterface _DNotified { properties: methods: [id(1)] void OnChanged([in] LONG count); };
};
"""


def generate(directory, options):
    for name, text in (("Imported.idl", IMPORTED), ("Doubled.idl", LIB)):
        with open(os.path.join(directory, name), "w") as f:
            f.write(text)
    imported = subprocess.run([sys.executable, GENERATOR, os.path.join(directory, "Imported.idl"),
                               os.path.join(directory, "imported")], capture_output=True, text=True)
    assert imported.returncode == 0, imported.stderr
    out = os.path.join(directory, "out")
    result = subprocess.run([sys.executable, GENERATOR, os.path.join(directory, "Doubled.idl"), out] + options,
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return out


def read(path):
    with open(path) as f:
        return f.read()


class Output(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.out = generate(cls.dir.name, ["--doubles"])
        cls.header = read(os.path.join(cls.out, "Doubled_doubles.h"))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def declared(self, interface):
        m = re.search(r"template <class Base>\nclass KxNotImplemented<" + interface + r", Base> : public Base \{\n"
                      r" public:\n(.*?)\n\};", self.header, re.S)
        self.assertIsNotNone(m, interface)
        return [line.strip() for line in m.group(1).split("\n") if line.strip()]

    def test_every_member_of_the_chain_in_order_answers_not_implemented(self):
        plain = [
            "HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }",
            "HRESULT put_Name(BSTR) override { return E_NOTIMPL; }",
            "HRESULT putref_Owner(IDispatch*) override { return E_NOTIMPL; }",
        ]
        cases = [
            ("IPlain", plain),
            ("IMore", plain + ["HRESULT Find(BSTR, VARIANT, LONG, IMore**) override { return E_NOTIMPL; }",
                               "HRESULT Sum(SAFEARRAY*, LONG, DOUBLE*) override { return E_NOTIMPL; }"]),
            # Server functions too: a double answers every member itself.
            ("IServed", ["HRESULT Get(BSTR, BSTR*) override { return E_NOTIMPL; }",
                         "HRESULT Local(BSTR) override { return E_NOTIMPL; }"]),
            # The imported base's members are declared here; the imported library needs no doubles.
            ("IFromImport", ["HRESULT Count(LONG, LONG*) override { return E_NOTIMPL; }",
                             "HRESULT Own() override { return E_NOTIMPL; }"]),
            ("_IRaw", ["HRESULT Bind(void*, DWORD) override { return E_NOTIMPL; }"]),
        ]
        for interface, members in cases:
            with self.subTest(interface):
                self.assertEqual(self.declared(interface), members)

    def test_one_base_per_interface_but_dispinterfaces(self):
        self.assertEqual(re.findall(r"class KxNotImplemented<(\w+), Base>", self.header),
                         ["IPlain", "IMore", "IServed", "IFromImport", "_IRaw"])
        self.assertIn('#include "Doubled.h"', self.header)
        self.assertNotIn("Imported_doubles", self.header)

    def test_other_outputs_do_not_depend_on_the_option(self):
        with tempfile.TemporaryDirectory() as other:
            plain = generate(other, [])
            self.assertEqual(sorted(os.listdir(plain)), ["Doubled.h", "Doubled_tables.cpp"])
            for name in ("Doubled.h", "Doubled_tables.cpp"):
                self.assertEqual(read(os.path.join(plain, name)), read(os.path.join(self.out, name)), name)

    def test_a_joined_library_gets_one_header_per_file(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "Head.idl"), "w") as f:
                f.write("[version(1.0)] library Joined {};\n")
            with open(os.path.join(d, "Part.idl"), "w") as f:
                f.write("[part] library Joined { [dual] interface IPart : IDispatch { HRESULT Go(); }; };\n")
            out = os.path.join(d, "out")
            result = subprocess.run([sys.executable, GENERATOR, os.path.join(d, "Head.idl"),
                                     os.path.join(d, "Part.idl"), out, "--doubles"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("class KxNotImplemented<IPart, Base>", read(os.path.join(out, "Part_doubles.h")))
            self.assertTrue(os.path.exists(os.path.join(out, "Head_doubles.h")))


# Doubles over the generated bases, for the compiler: IUnknown and IDispatch are answered here.
PROGRAM = """
#include <type_traits>
#include "Doubled_doubles.h"

template <class I>
struct Double : KxNotImplemented<I> {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};
template <class I>
struct LateBound : Double<I> {
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};
static_assert(!std::is_abstract_v<LateBound<IMore>>);
static_assert(!std::is_abstract_v<LateBound<IFromImport>>);
static_assert(!std::is_abstract_v<Double<IServed>>);
static_assert(!std::is_abstract_v<Double<_IRaw>>);
struct Written : LateBound<IFromImport> {
  EXTRA
};
static_assert(!std::is_abstract_v<Written>);
"""


class WhatADoubleWrites(unittest.TestCase):
    """Compiles doubles over the generated bases: complete without a member of their own, and a
    member written with other parameters is no override."""

    CASES = [
        ("no member of its own", "", None),
        ("a member of its own", "HRESULT Own() override { return S_OK; }", None),
        ("a member with other parameters", "HRESULT Own(LONG) override { return S_OK; }",
         "but does not override"),
    ]

    def test_table(self):
        with tempfile.TemporaryDirectory() as d:
            generate(d, ["--doubles"])
            includes = [os.path.join(ROOT, "platform", "include"), os.path.join(ROOT, "tools", "idlgen", "include"),
                        os.path.join(d, "out"), os.path.join(d, "imported")]
            source = os.path.join(d, "program.cpp")
            for name, extra, error in self.CASES:
                with self.subTest(name):
                    with open(source, "w") as f:
                        f.write(PROGRAM.replace("EXTRA", extra))
                    compiled = subprocess.run([CXX, "-std=c++20", "-fsyntax-only"] + [f"-I{i}" for i in includes]
                                              + [source], capture_output=True, text=True)
                    if error is None:
                        self.assertEqual(compiled.returncode, 0, compiled.stderr)
                    else:
                        self.assertNotEqual(compiled.returncode, 0, name)
                        self.assertIn(error, compiled.stderr)


if __name__ == "__main__":
    unittest.main()
