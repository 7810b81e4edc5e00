#!/usr/bin/env python3
"""Tests of the generator's bases of test doubles (--doubles): the members each KxNotImplemented<I>
declares, and, compiled against the support header, that a double writing no member is complete."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from generator_run import check_syntax, expect_compiled, generate_sample, read, run_generator, write  # noqa: E402


def generate(directory, *options):
    result, out = generate_sample(directory, *options)
    assert result.returncode == 0, result.stderr
    return out


class Output(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.out = generate(cls.dir.name, "--doubles")
        cls.header = read(os.path.join(cls.out, "Lib_doubles.h"))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def declared(self, interface):
        m = re.search(r"template <class Base>\nclass KxNotImplemented<" + interface + r", Base> : public Base \{\n"
                      r" public:\n(.*?)\n\};", self.header, re.S)
        self.assertIsNotNone(m, interface)
        return [line.strip() for line in m.group(1).split("\n") if line.strip()]

    def test_every_member_of_the_chain_in_order_answers_not_implemented(self):
        root = ["get_Name(BSTR*)", "put_Name(BSTR)", "Reset()"]
        cases = [
            ("IRoot", root),
            ("IThing", root + ["Find(BSTR, VARIANT, LONG, IThing**)", "Swap(LONG*, BSTR*)", "get_Item(LONG, BSTR*)",
                               "put_Item(LONG, BSTR)", "putref_Owner(IDispatch*)", "Sum(SAFEARRAY*, LONG, DOUBLE*)"]),
            # Server functions too: a double answers every member itself.
            ("IApi", ["Get(BSTR, BSTR*)", "Local(BSTR)", "Put(BSTR)"]),
            # The imported base's members are declared here; the imported description needs no doubles.
            ("IFromImport", ["FromImport(LONG, LONG*)", "Own()"]),
            ("_IInternal", ["Bind(void*, DWORD)"]),
        ]
        for interface, members in cases:
            with self.subTest(interface):
                self.assertEqual(self.declared(interface),
                                 [f"HRESULT {m} override {{ return E_NOTIMPL; }}" for m in members])

    def test_one_base_per_interface_but_dispinterfaces(self):
        self.assertEqual(re.findall(r"class KxNotImplemented<(\w+), Base>", self.header),
                         ["IRoot", "IThing", "IApi", "IFromImport", "_IInternal"])
        self.assertIn('#include "Lib.h"', self.header)
        self.assertNotIn("Base_doubles", self.header)

    def test_other_outputs_do_not_depend_on_the_option(self):
        with tempfile.TemporaryDirectory() as other:
            plain = generate(other)
            self.assertEqual(sorted(os.listdir(plain)), ["Lib.h", "Lib_tables.cpp"])
            for name in ("Lib.h", "Lib_tables.cpp"):
                self.assertEqual(read(os.path.join(plain, name)), read(os.path.join(self.out, name)), name)

    def test_a_joined_library_gets_one_header_per_file(self):
        with tempfile.TemporaryDirectory() as d:
            head = write(d, "Head.idl", "[version(1.0)] library Joined {};\n")
            part = write(d, "Part.idl",
                         "[part] library Joined { [dual] interface IPart : IDispatch { HRESULT Go(); }; };\n")
            out = os.path.join(d, "out")
            result = run_generator(head, part, out, "--doubles")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("class KxNotImplemented<IPart, Base>", read(os.path.join(out, "Part_doubles.h")))
            self.assertTrue(os.path.exists(os.path.join(out, "Head_doubles.h")))


# Doubles over the generated bases, for the compiler: IUnknown's members are answered here, and
# IDispatch's by the hand-written base.
PROGRAM = """
#include <type_traits>
#include "Lib_doubles.h"

template <class I, class Base = I>
struct Double : KxNotImplemented<I, Base> {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};
template <class I>
using LateBound = Double<I, KxNotImplemented<IDispatch, I>>;
static_assert(!std::is_abstract_v<LateBound<IThing>>);
static_assert(!std::is_abstract_v<LateBound<IFromImport>>);
static_assert(!std::is_abstract_v<Double<IApi>>);
static_assert(!std::is_abstract_v<Double<_IInternal>>);
static_assert(std::is_abstract_v<Double<IThing>>);  // IDispatch's own members are not generated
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
        ("a member with other parameters", "HRESULT Own(LONG) override { return S_OK; }", "but does not override"),
    ]

    def test_table(self):
        with tempfile.TemporaryDirectory() as d:
            generate(d, "--doubles")
            for name, extra, error in self.CASES:
                with self.subTest(name):
                    source = write(d, "program.cpp", PROGRAM.replace("EXTRA", extra))
                    compiled = check_syntax(source, [os.path.join(d, "out"), os.path.join(d, "base")])
                    expect_compiled(self, compiled, error)


if __name__ == "__main__":
    unittest.main()
