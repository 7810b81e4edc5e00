#!/usr/bin/env python3
"""Tests of the generator's forwarding templates (--forwarding): the members each KxForward<I>
declares and forwards, and, compiled against the support header, what a class must supply."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from generator_run import check_syntax, expect_compiled, generate_sample, read, write  # noqa: E402


def generate(directory, forwarding=True):
    return generate_sample(directory, *(["--forwarding"] if forwarding else []))


class Output(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        result, cls.out = generate(cls.dir.name)
        assert result.returncode == 0, result.stderr
        cls.header = read(os.path.join(cls.out, "Lib_forward.h"))
        cls.inl = read(os.path.join(cls.out, "Lib_forward.inl"))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def declared(self, interface):
        m = re.search(r"class KxForward<" + interface + r", Derived, Base> : public Base \{\n public:\n(.*?)\n private:",
                      self.header, re.S)
        self.assertIsNotNone(m, interface)
        return [line.strip() for line in m.group(1).split("\n") if line.strip()]

    def body(self, interface, member):
        m = re.search(r"template <class Derived, class Base>\nHRESULT KxForward<" + interface + r", Derived, Base>::"
                      + member + r"\((.*?)\) \{\n  (.*?)\n\}", self.inl)
        self.assertIsNotNone(m, f"{interface}::{member}")
        return m.group(1), m.group(2)

    def test_every_member_of_the_chain_in_order_with_its_parameters(self):
        self.assertEqual(self.declared("IThing"), [
            "HRESULT get_Name(BSTR* name) override;",
            "HRESULT put_Name(BSTR name) override;",
            "HRESULT Reset() override;",
            "HRESULT Find(BSTR text, VARIANT from, LONG limit, IThing** found) override;",
            "HRESULT Swap(LONG* a, BSTR* b) override;",
            "HRESULT get_Item(LONG index, BSTR* value) override;",
            "HRESULT put_Item(LONG index, BSTR value) override;",
            "HRESULT putref_Owner(IDispatch* owner) override;",
            "HRESULT Sum(SAFEARRAY* values, LONG lcid, DOUBLE* total) override;",
        ])
        self.assertEqual(self.declared("IRoot"), self.declared("IThing")[:3])

    def test_bodies_pass_every_parameter_unchanged_in_order(self):
        cases = [
            ("IThing", "Find", "BSTR text, VARIANT from, LONG limit, IThing** found", "(text, from, limit, found)"),
            ("IThing", "Swap", "LONG* a, BSTR* b", "(a, b)"),
            ("IThing", "get_Item", "LONG index, BSTR* value", "(index, value)"),
            ("IThing", "put_Item", "LONG index, BSTR value", "(index, value)"),
            ("IThing", "putref_Owner", "IDispatch* owner", "(owner)"),
            ("IThing", "Sum", "SAFEARRAY* values, LONG lcid, DOUBLE* total", "(values, lcid, total)"),
            ("IThing", "Reset", "", "()"),
            ("IRoot", "get_Name", "BSTR* name", "(name)"),
            ("_IInternal", "Bind", "void* data, DWORD size", "(data, size)"),
        ]
        for interface, member, params, args in cases:
            with self.subTest(f"{interface}::{member}"):
                self.assertEqual(self.body(interface, member), (params, f"KX_FORWARD_TO_PART({member}, {args})"))

    def test_server_functions_are_left_to_the_server_calls(self):
        self.assertEqual(self.declared("IApi"), ["HRESULT Local(BSTR param) override;"])
        self.assertIn("// Left to KxServerCalls: 2 server functions.", self.header)
        self.assertNotIn("::Get(", self.inl)
        self.assertNotIn("::Put(", self.inl)

    def test_members_of_an_imported_base_are_declared_here(self):
        self.assertEqual(self.declared("IFromImport"), ["HRESULT FromImport(LONG n, LONG* r) override;",
                                                        "HRESULT Own() override;"])
        self.assertEqual(self.body("IFromImport", "FromImport")[1], "KX_FORWARD_TO_PART(FromImport, (n, r))")
        self.assertNotIn("Base_forward", self.header)

    def test_every_interface_but_dispinterfaces_gets_one_template(self):
        classes = re.findall(r"class KxForward<(\w+), Derived, Base>", self.header)
        self.assertEqual(classes, ["IRoot", "IThing", "IApi", "IFromImport", "_IInternal"])
        # Each member is declared once in the header and defined once in the .inl.
        declared = sum(len(self.declared(i)) for i in classes)
        self.assertEqual(self.inl.count("KX_FORWARD_TO_PART("), declared)
        self.assertNotIn("{\n    return", self.header)  # no bodies in the header

    def test_other_outputs_do_not_depend_on_the_option(self):
        with tempfile.TemporaryDirectory() as other:
            result, out = generate(other, forwarding=False)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["Lib.h", "Lib_tables.cpp"])
            for name in ("Lib.h", "Lib_tables.cpp"):
                self.assertEqual(read(os.path.join(out, name)), read(os.path.join(self.out, name)), name)


# A class over IThing: its implementation part and its own members vary per case. The object's
# IUnknown and IDispatch members are answered here, the rest by the template or the class.
PROGRAM = """
#include "Lib_forward.h"
#include "Lib_forward.inl"

struct Part {
  HRESULT get_Name(BSTR*) { return S_OK; }
  HRESULT put_Name(BSTR) { return S_OK; }
  HRESULT Reset() { return S_OK; }
  HRESULT Find(BSTR, VARIANT, LONG, IThing**) { return S_OK; }
  HRESULT Swap(LONG*, BSTR*) { return S_OK; }
  HRESULT get_Item(LONG, BSTR*) { return S_OK; }
  HRESULT put_Item(LONG, BSTR) { return S_OK; }
  HRESULT putref_Owner(IDispatch*) { return S_OK; }
  PART_SUM
};
struct Object : KxForward<IThing, Object, IThing> {
  PART_TYPE& KxImpl() { return part; }
  CLASS_MEMBERS
  PART_TYPE part;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};
template class KxForward<IThing, Object, IThing>;
"""


class WhatAClassSupplies(unittest.TestCase):
    """Compiles a class over the generated template: a member the part lacks must be answered by the
    class, and the part cannot be an object of the interface itself."""

    CASES = [
        ("the part has every member", "HRESULT Sum(SAFEARRAY*, LONG, DOUBLE*) { return S_OK; }", "Part", "", None),
        ("the class answers what the part lacks", "", "Part",
         "HRESULT Sum(SAFEARRAY*, LONG, DOUBLE*) override { return S_OK; }", None),
        ("the class answers a member the part has too", "HRESULT Sum(SAFEARRAY*, LONG, DOUBLE*) { return S_OK; }",
         "Part", "HRESULT Reset() override { return S_FALSE; }", None),
        ("nobody answers Sum", "", "Part", "", "no operation Sum for these parameters"),
        ("the part's Sum takes other parameters", "HRESULT Sum(LONG) { return S_OK; }", "Part", "",
         "no operation Sum for these parameters"),
        ("the part's Sum returns no HRESULT", "void Sum(SAFEARRAY*, LONG, DOUBLE*) {}", "Part", "",
         "no operation Sum for these parameters"),
        ("the part is the object itself", "HRESULT Sum(SAFEARRAY*, LONG, DOUBLE*) { return S_OK; }", "Object&", "",
         "must not be an object of the forwarded interface"),
    ]

    def compile(self, directory, part_sum, part_type, members):
        text = PROGRAM.replace("PART_SUM", part_sum).replace("CLASS_MEMBERS", members)
        if part_type == "Object&":  # KxImpl returns the object itself
            text = text.replace("PART_TYPE& KxImpl() { return part; }", "Object& KxImpl() { return *this; }")
            text = text.replace("PART_TYPE part;", "")
        text = text.replace("PART_TYPE", part_type)
        source = write(directory, "program.cpp", text)
        return check_syntax(source, [os.path.join(directory, "out"), os.path.join(directory, "base")])

    def test_table(self):
        with tempfile.TemporaryDirectory() as d:
            result, _ = generate(d)
            self.assertEqual(result.returncode, 0, result.stderr)
            for name, part_sum, part_type, members, error in self.CASES:
                with self.subTest(name):
                    compiled = self.compile(d, part_sum, part_type, members)
                    expect_compiled(self, compiled, error)


if __name__ == "__main__":
    unittest.main()
