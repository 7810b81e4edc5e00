#!/usr/bin/env python3
"""Tests of the generator's server-function rows: checks of [server_function] members, the rows and
class templates written with --server-calls, and that the other outputs do not change."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")

LIB = """
library L {
  [oleautomation] interface IApi : IUnknown {
    [server_function] HRESULT Get([in] BSTR Request, [out] BSTR* OutData);
    HRESULT Local([in] BSTR param);
    [server_function, no_session_check, project_session(connect)] HRESULT Open([in] BSTR Request, [out] BSTR* OutData);
    [server_function, project_session(disconnect)] HRESULT Close();
    [server_function, download(Filename)] HRESULT Fetch([in] BSTR Request, [in] BSTR Filename, [out] BSTR* Response);
    [server_function, no_session_check, discarded_answer(BSTR)] HRESULT Mail([in] BSTR Request);
    [server_function] HRESULT Mixed([in] VARIANT_BOOL b, [in] LONG n, [in] LONGLONG big, [in] VARIANT v,
                                    [out] INT* i, [out] VARIANT* w);
  };
  [oleautomation] interface IApi2 : IApi { HRESULT Setting([in] INT port); };
  [oleautomation] interface IApi3 : IApi2 { [server_function] HRESULT Later([in] BSTR Request); };
  [oleautomation] interface INotify : IUnknown { HRESULT OnMessage([in] BSTR Message); };
  [dual] interface IDual : IDispatch { [id(7), server_function] HRESULT Query([in] BSTR Request, [out] BSTR* Response); };
};
"""


def generate(text, directory, server_calls=True, name="Lib.idl"):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    out = os.path.join(directory, "out")
    args = [sys.executable, GENERATOR, path, out] + (["--server-calls"] if server_calls else [])
    return subprocess.run(args, capture_output=True, text=True), out


def read(path):
    with open(path) as f:
        return f.read()


class Output(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        result, out = generate(LIB, self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.text = read(os.path.join(out, "Lib_server_calls.h"))
        self.out = out

    def tearDown(self):
        self.dir.cleanup()

    def rows(self, interface):
        m = re.search(r"KxServerRows_" + interface + r"\[\] = \{\n(.*?)\n\};", self.text, re.S)
        self.assertIsNotNone(m, interface)
        return [line.strip() for line in m.group(1).split("\n")]

    def test_rows_carry_kinds_counts_and_flags(self):
        rows = self.rows("IApi")
        self.assertEqual(rows, [
            '{u"Get", u"Get", KxServerKinds_L_W, KxServerKinds_L_W, 1, 0},',
            '{u"Open", u"Open", KxServerKinds_L_W, KxServerKinds_L_WI, 1, '
            'kServerRowNoSessionCheck | kServerRowKeepsProjectSession},',
            '{u"Close", u"Close", {}, {}, 0, kServerRowResetsProjectSession},',
            '{u"Fetch", u"Fetch", KxServerKinds_L_W, KxServerKinds_L_W, 1, kServerRowDownload},',
            '{u"Mail", u"Mail", KxServerKinds_L_W, KxServerKinds_L_W, 0, kServerRowNoSessionCheck},',
            '{u"Mixed", u"Mixed", KxServerKinds_L_BILV, KxServerKinds_L_IV, 2, 0},',
        ])
        self.assertIn("KxServerKinds_L_BILV[] = {TKxValueKind::Boolean, TKxValueKind::Integer, "
                      "TKxValueKind::Int64, TKxValueKind::Variant};", self.text)
        self.assertEqual(self.rows("IApi3"), ['{u"Later", u"Later", KxServerKinds_L_W, {}, 0, 0},'])
        self.assertEqual(self.rows("IDual"), ['{u"Query", u"Query", KxServerKinds_L_W, KxServerKinds_L_W, 1, 0},'])

    def test_each_kind_list_is_written_once(self):
        names = re.findall(r"inline constexpr TKxValueKind (\w+)\[\]", self.text)
        self.assertEqual(len(names), len(set(names)))
        self.assertIn("KxServerKinds_L_W", names)

    def test_members_pack_and_forward_to_their_row(self):
        self.assertIn("  HRESULT Fetch(BSTR Request, BSTR Filename, BSTR* Response) override {\n"
                      "    const TServerIn serverIn[] = {TServerIn::Text(Request)};\n"
                      "    const TServerOut serverOut[] = {TServerOut::Text(Response)};\n"
                      "    return this->CallServerRow(KxServerRows_IApi[3], TServerCall{serverIn, serverOut, Filename});\n"
                      "  }", self.text)
        self.assertIn("    const TServerIn serverIn[] = {TServerIn::Boolean(b), TServerIn::Integer(n), "
                      "TServerIn::Int64(big), TServerIn::Variant(v)};\n"
                      "    const TServerOut serverOut[] = {TServerOut::Integer(i), TServerOut::Variant(w)};\n"
                      "    return this->CallServerRow(KxServerRows_IApi[5], TServerCall{serverIn, serverOut, nullptr});",
                      self.text)
        self.assertIn("    return this->CallServerRow(KxServerRows_IApi[2], TServerCall{{}, {}, nullptr});", self.text)
        # Members with local logic stay pure virtual: no body is generated for them.
        self.assertNotIn("HRESULT Local(", self.text)
        self.assertNotIn("HRESULT Setting(", self.text)
        self.assertIn("// Left to the class: Local.", self.text)

    def test_chains_share_one_hook(self):
        classes = re.findall(r"class KxServerCalls<(\w+), Base> : public ([^{]+) \{", self.text)
        self.assertEqual(classes, [("IApi", "Base"), ("IApi2", "KxServerCalls<IApi, Base>"),
                                   ("IApi3", "KxServerCalls<IApi2, Base>"), ("IDual", "Base")])
        self.assertEqual(self.text.count("virtual HRESULT CallServerRow("), 2)
        # An interface of a chain without rows of its own still answers KxServerRowsOf.
        self.assertIn("KxServerRowsOf<IApi2>() { return {}; }", self.text)
        # An interface whose chain has no rows gets nothing.
        self.assertNotIn("INotify>", self.text)

    def test_other_outputs_do_not_depend_on_the_option(self):
        with tempfile.TemporaryDirectory() as other:
            result, out = generate(LIB, other, server_calls=False)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["Lib.h", "Lib_tables.cpp"])
            for name in ("Lib.h", "Lib_tables.cpp"):
                self.assertEqual(read(os.path.join(out, name)), read(os.path.join(self.out, name)), name)


class Errors(unittest.TestCase):
    CASES = [
        ("property", "[propget, server_function] HRESULT P([out] BSTR* v);", "must be a method, not a property"),
        ("row flag without row", "[no_session_check] HRESULT M([in] BSTR r);", "'no_session_check' needs [server_function]"),
        ("double", "[server_function] HRESULT M([in] DOUBLE d);", "parameter 'd' must be BSTR, LONG"),
        ("enum", "[server_function] HRESULT M([in] E e);", "parameter 'e' must be BSTR, LONG"),
        ("interface", "[server_function] HRESULT M([out] IUnknown** u);", "parameter 'u' must be BSTR, LONG"),
        ("in out", "[server_function] HRESULT M([in, out] BSTR* b);", "parameter 'b' is [in] or [out], not both"),
        ("lcid", "[server_function] HRESULT M([in, lcid] LONG l);", "no [lcid] parameter"),
        ("out not a pointer", "[server_function] HRESULT M([out] BSTR b);", "must be BSTR, LONG"),
        ("missing file", "[server_function, upload(F)] HRESULT M([in] BSTR r);", "'F' is not an [in] parameter of 'M'"),
        ("file is an out", "[server_function, upload(F)] HRESULT M([out] BSTR* F);", "'F' is not an [in] parameter"),
        ("file not text", "[server_function, download(F)] HRESULT M([in] LONG F);", "file parameter 'F' must be a BSTR"),
        ("both directions", "[server_function, upload(F), download(F)] HRESULT M([in] BSTR F);", "not both"),
        ("two names", "[server_function, upload(F, G)] HRESULT M([in] BSTR F);", "upload(...) takes one name"),
        ("session mode", "[server_function, project_session(open)] HRESULT M();", "'connect' or 'disconnect'"),
        ("discarded type", "[server_function, discarded_answer(DATE)] HRESULT M();", "discarded_answer type 'DATE'"),
        ("reserved name", "[server_function] HRESULT M([in] BSTR serverIn);", "cannot be named 'serverIn'"),
    ]

    def test_table(self):
        for name, member, message in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                text = ("library L { typedef enum tagE { eA } E;\n"
                        "[oleautomation] interface I : IUnknown {\n" + member + "\n}; };")
                result, out = generate(text, d)
                self.assertEqual(result.returncode, 1, name)
                self.assertIn("Lib.idl:3: error: ", result.stderr)
                self.assertIn(message, result.stderr)

    def test_dispinterface_member(self):
        with tempfile.TemporaryDirectory() as d:
            result, _ = generate("library L { dispinterface D { properties: methods:\n"
                                 "[id(1), server_function] void M([in] BSTR r); }; };", d)
            self.assertEqual(result.returncode, 1)
            self.assertIn("a dispinterface member cannot be a server function", result.stderr)

    def test_base_with_rows_in_another_description(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "Base.idl"), "w") as f:
                f.write("library B { interface IB : IUnknown { [server_function] HRESULT M([in] BSTR r); }; };")
            result, _ = generate('library L { importlib("Base.idl");\n'
                                 "interface ID : IB { HRESULT N(); }; };", d)
            self.assertEqual(result.returncode, 1)
            self.assertIn("derives from 'IB' of another description", result.stderr)
            # Without the option the description is still fine: only the rows cannot be written.
            result, _ = generate('library L { importlib("Base.idl");\n'
                                 "interface ID : IB { HRESULT N(); }; };", d, server_calls=False)
            self.assertEqual(result.returncode, 0, result.stderr)


class TransportDescription(unittest.TestCase):
    """The transport's own description: every row is a member that sends its own name."""

    def test_rows_per_interface(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "out")
            source = os.path.join(ROOT, "idl", "ferrant", "ferrant_api.idl")
            result = subprocess.run([sys.executable, GENERATOR, source, out, "--server-calls"],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            text = read(os.path.join(out, "ferrant_api_server_calls.h"))
            counts = dict(re.findall(r"// (\w+): (\d+) server functions", text))
            self.assertEqual(counts, {"IKxServerApi": "203", "IDomApi": "85", "IDomApi2": "1", "IDomApi3": "8",
                                      "IDomApi4": "1"})
            for member, function in re.findall(r'\{u"(\w+)", u"(\w+)", ', text):
                self.assertEqual(member, function)


if __name__ == "__main__":
    unittest.main()
