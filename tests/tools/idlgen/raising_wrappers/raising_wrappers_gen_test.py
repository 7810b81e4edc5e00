#!/usr/bin/env python3
"""Tests of the generator's raising wrappers (--raising-wrappers): one KxRaising<I> per interface,
the members with their parameters unchanged, the IID of the declaring interface on each raise,
the wrapper of a base in the same description as the base class, the members of an imported base
repeated, and the other outputs unchanged by the option."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")

BASE = """
library B {
  [oleautomation] interface IRemote : IUnknown {
    HRESULT Ping([in] BSTR Request, [out] BSTR* Response);
  };
};
"""

LIB = """
library L {
  importlib("Base.idl");
  typedef enum tagMode { mOne = 1, mTwo = 2 } Mode;
  [oleautomation] interface IApi : IUnknown {
    [server_function] HRESULT Get([in] BSTR Request, [out] BSTR* OutData);
    HRESULT Generic([in] BSTR FunctionName, [in] BSTR Request, [out] BSTR* Response);
    HRESULT Clone([out] IApi** copy);
  };
  [oleautomation] interface IApi2 : IApi { HRESULT Setting([in] INT port, [in] Mode mode); };
  [oleautomation] interface IApi3 : IApi2 { HRESULT Values([in] VARIANT a, [out] VARIANT* b, [in] VARIANT_BOOL c); };
  [dual] interface IDual : IDispatch {
    [propget] HRESULT Name([out, retval] BSTR* name);
    [propput] HRESULT Name([in] BSTR name);
    HRESULT Sum([in] SAFEARRAY(LONG) values, [out, retval] DOUBLE* total);
  };
  [oleautomation] interface IRemote2 : IRemote { HRESULT More(); };
  interface IEmpty : IUnknown {};
  [uuid(7D403F85-A077-4B9E-8E4D-3F5A6B7C8D94)]
  dispinterface _DEvents { properties: methods: [id(1)] void OnChanged([in] LONG count); };
};
"""


def generate(directory, raising=True, server_calls=False):
    for name, text in (("Base.idl", BASE), ("Lib.idl", LIB)):
        with open(os.path.join(directory, name), "w") as f:
            f.write(text)
    out = os.path.join(directory, "out-raising" if raising else "out-plain")
    args = [sys.executable, GENERATOR, os.path.join(directory, "Lib.idl"), out]
    args += ["--raising-wrappers"] if raising else []
    args += ["--server-calls"] if server_calls else []
    return subprocess.run(args, capture_output=True, text=True), out


def read(path):
    with open(path) as f:
        return f.read()


def class_body(text, name):
    """The text of the specialisation KxRaising<name>, from its head to its closing line."""
    m = re.search(r"template <>\nclass KxRaising<" + name + r">[^{]*\{\n(.*?)\n\};", text, re.S)
    return m.group(0) if m else None


class Output(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        result, self.out = generate(self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.text = read(os.path.join(self.out, "Lib_raising.h"))

    def tearDown(self):
        self.dir.cleanup()

    def test_includes(self):
        self.assertIn('#include "Lib.h"\n', self.text)
        self.assertIn('#include "idlgen/raising_call.h"\n', self.text)

    def test_one_wrapper_per_interface_and_none_for_dispinterfaces(self):
        names = re.findall(r"^class KxRaising<(\w+)>", self.text, re.M)
        self.assertEqual(names, ["IApi", "IApi2", "IApi3", "IDual", "IRemote2", "IEmpty"])

    def test_bases(self):
        cases = [("IApi", None), ("IApi2", "IApi"), ("IApi3", "IApi2"), ("IDual", None),
                 ("IRemote2", None), ("IEmpty", None)]
        for name, base in cases:
            with self.subTest(name=name):
                body = class_body(self.text, name)
                self.assertIsNotNone(body)
                head = body.splitlines()[1]
                if base:
                    self.assertEqual(head, f"class KxRaising<{name}> : public KxRaising<{base}> {{")
                    self.assertIn(f"explicit KxRaising({name}* target) : KxRaising<{base}>(target), target_(target) {{}}",
                                  body)
                else:
                    self.assertEqual(head, f"class KxRaising<{name}> {{")
                    self.assertIn(f"explicit KxRaising({name}* target) : target_(KxRaisingTarget(target)) {{}}", body)
                self.assertIn(f"  {name}* Interface() const noexcept {{ return target_; }}", body)
                self.assertIn(f"  {name}* target_;", body)

    def test_members_pass_their_arguments_and_name_the_declaring_interface(self):
        cases = [
            ("IApi", "HRESULT Get(BSTR Request, BSTR* OutData) const",
             "target_->Get(Request, OutData), target_, IID_IApi"),
            ("IApi", "HRESULT Generic(BSTR FunctionName, BSTR Request, BSTR* Response) const",
             "target_->Generic(FunctionName, Request, Response), target_, IID_IApi"),
            ("IApi", "HRESULT Clone(IApi** copy) const", "target_->Clone(copy), target_, IID_IApi"),
            ("IApi2", "HRESULT Setting(INT port, Mode mode) const",
             "target_->Setting(port, mode), target_, IID_IApi2"),
            ("IApi3", "HRESULT Values(VARIANT a, VARIANT* b, VARIANT_BOOL c) const",
             "target_->Values(a, b, c), target_, IID_IApi3"),
            ("IDual", "HRESULT get_Name(BSTR* name) const", "target_->get_Name(name), target_, IID_IDual"),
            ("IDual", "HRESULT put_Name(BSTR name) const", "target_->put_Name(name), target_, IID_IDual"),
            ("IDual", "HRESULT Sum(SAFEARRAY* values, DOUBLE* total) const",
             "target_->Sum(values, total), target_, IID_IDual"),
            # A base from another description has no wrapper here: its members are repeated with
            # that base's IID.
            ("IRemote2", "HRESULT Ping(BSTR Request, BSTR* Response) const",
             "target_->Ping(Request, Response), target_, IID_IRemote"),
            ("IRemote2", "HRESULT More() const", "target_->More(), target_, IID_IRemote2"),
        ]
        for name, signature, call in cases:
            with self.subTest(name=name, signature=signature):
                body = class_body(self.text, name)
                self.assertIn(f"  {signature} {{\n    return KxRaiseOnFailure({call});\n  }}", body)

    def test_members_of_a_base_in_this_description_are_inherited_not_repeated(self):
        for name, absent in (("IApi2", "Get("), ("IApi3", "Setting("), ("IApi3", "Generic(")):
            with self.subTest(name=name, member=absent):
                self.assertNotIn(f"HRESULT {absent}", class_body(self.text, name))

    def test_member_counts(self):
        for name, count in (("IApi", 3), ("IApi2", 1), ("IApi3", 1), ("IDual", 3), ("IRemote2", 2), ("IEmpty", 0)):
            with self.subTest(name=name):
                self.assertEqual(class_body(self.text, name).count("KxRaiseOnFailure("), count)


class Option(unittest.TestCase):
    def test_other_outputs_do_not_change(self):
        with tempfile.TemporaryDirectory() as d:
            for server_calls in (False, True):
                plain, plain_out = generate(d, raising=False, server_calls=server_calls)
                raising, raising_out = generate(d, raising=True, server_calls=server_calls)
                self.assertEqual(plain.returncode, 0, plain.stderr)
                self.assertEqual(raising.returncode, 0, raising.stderr)
                files = ["Lib.h", "Lib_tables.cpp"] + (["Lib_server_calls.h"] if server_calls else [])
                for name in files:
                    with self.subTest(file=name, server_calls=server_calls):
                        self.assertEqual(read(os.path.join(plain_out, name)), read(os.path.join(raising_out, name)))
                self.assertFalse(os.path.exists(os.path.join(plain_out, "Lib_raising.h")))
                self.assertTrue(os.path.exists(os.path.join(raising_out, "Lib_raising.h")))

    def test_an_unchanged_description_keeps_the_file(self):
        with tempfile.TemporaryDirectory() as d:
            result, out = generate(d)
            self.assertEqual(result.returncode, 0, result.stderr)
            path = os.path.join(out, "Lib_raising.h")
            os.utime(path, (1000000, 1000000))
            result, out = generate(d)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(os.stat(path).st_mtime, 1000000)

    def test_a_bad_description_writes_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Bad.idl")
            with open(path, "w") as f:
                f.write("library X { interface IBad : IMissing { HRESULT F(); }; };")
            out = os.path.join(d, "out")
            result = subprocess.run([sys.executable, GENERATOR, path, out, "--raising-wrappers"],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("unknown base interface 'IMissing'", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(out, "Bad_raising.h")))


if __name__ == "__main__":
    unittest.main()
