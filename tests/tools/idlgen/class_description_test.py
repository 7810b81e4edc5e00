#!/usr/bin/env python3
"""Tests of the class descriptions the generator makes of coclasses: map, late-bound list,
error-information list, registration data, and the mistakes it refuses."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")

sys.path.insert(0, os.path.dirname(GENERATOR))
import idlgen  # noqa: E402

INTERFACES = """
  [dual] interface IBase : IDispatch { HRESULT B(); };
  [dual] interface IMid : IBase { HRESULT M(); };
  [dual] interface ITop : IMid { HRESULT T(); };
  [dual] interface IOther : IDispatch { HRESULT O(); };
  [dual] interface IThird : IDispatch { HRESULT H(); };
  interface _IHidden : IUnknown { HRESULT X(); };
"""


def library(coclass):
    return "library L {\n" + INTERFACES + coclass + "\n};"


def describe(coclass, directory):
    path = os.path.join(directory, "Lib.idl")
    with open(path, "w") as f:
        f.write(library(coclass))
    lib = idlgen.Loader()(path)
    return next(i for i in lib.items if isinstance(i, idlgen.CoClass)).description


class Descriptions(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_map_follows_the_listing_and_routes_bases_and_idispatch(self):
        d = describe("""
          coclass C {
            [default, late_bound] interface ITop;
            interface IBase;                      // through ITop, which derives from it
            interface IDispatch;
            [late_bound, unmapped] interface IOther;
            [refused] interface _IHidden;
            [via(IMid)] interface IMid;
            interface ISupportErrorInfo;
          };""", self.dir.name)
        self.assertEqual(d.map, ["KxMapEntry<ITop>", "KxMapVia<IBase, ITop>", "KxMapDispatch<>",
                                 "KxMapRefused<_IHidden>", "KxMapVia<IMid, IMid>", "KxMapEntry<ISupportErrorInfo>"])
        self.assertEqual(d.late_bound, ["ITop", "IOther"])
        self.assertEqual(d.default, "ITop")

    def test_idispatch_of_a_single_late_bound_interface_is_its_dispatch_part(self):
        d = describe("coclass C { [late_bound] interface IOther; interface IDispatch; };", self.dir.name)
        self.assertEqual(d.map, ["KxMapEntry<IOther>", "KxMapDispatch<IOther>"])

    def test_late_bound_positions_give_an_order_other_than_the_map(self):
        d = describe("""
          coclass C {
            [late_bound(2)] interface IOther;
            [late_bound(0)] interface IThird;
            [late_bound(1), unmapped] interface ITop;
          };""", self.dir.name)
        self.assertEqual(d.late_bound, ["IThird", "ITop", "IOther"])
        self.assertEqual(d.map, ["KxMapEntry<IOther>", "KxMapEntry<IThird>"])

    def test_dispatch_parts_and_aggregated_objects_answer_their_lines(self):
        d = describe("""
          coclass C {
            [late_bound] interface ITop;
            [via_impl(ITop)] interface IBase;       // through the IDispatchImpl<ITop> part
            [via_impl(IMid)] interface IMid;
            [aggregated(CMarshalerPart)] interface IMarshal;
            [aggregated(CHiddenPart)] interface _IHidden;
            [aggregated(CMarshalerPart)] interface IThird;
          };""", self.dir.name)
        self.assertEqual(d.map, ["KxMapEntry<ITop>", "KxMapVia<IBase, IDispatchImpl<ITop>>",
                                 "KxMapVia<IMid, IDispatchImpl<IMid>>", "KxMapAggregate<IMarshal, CMarshalerPart>",
                                 "KxMapAggregate<_IHidden, CHiddenPart>", "KxMapAggregate<IThird, CMarshalerPart>"])
        self.assertEqual(d.parts, ["CMarshalerPart", "CHiddenPart"])
        self.assertEqual(d.late_bound, ["ITop"])

    def test_registration_and_error_information_come_from_the_attributes(self):
        d = describe("""
          [helpstring("Thing Class"), progid("V.Thing.1"), vi_progid("V.Thing"), threading("Free"),
           programmable, aggregatable, error_info(ITop, IOther)]
          coclass C { [default, late_bound] interface ITop; };""", self.dir.name)
        self.assertEqual(d.registration, ("Thing Class", "V.Thing.1", "V.Thing", "Free", True))
        self.assertTrue(d.aggregatable and d.creatable)
        self.assertEqual((d.error_mode, d.error_list), ("kAdds", ["ITop", "IOther"]))
        own = describe("[error_info_own(IOther)] coclass C { interface IOther; };", self.dir.name)
        self.assertEqual((own.error_mode, own.error_list), ("kOwn", ["IOther"]))
        every = describe("[error_info_all] coclass C { interface IOther; };", self.dir.name)
        self.assertEqual((every.error_mode, every.error_list), ("kAll", []))
        plain = describe("[helpstring(\"Not registered\")] coclass C { interface IOther; };", self.dir.name)
        self.assertEqual((plain.registration, plain.aggregatable, plain.creatable), (None, False, True))
        hidden = describe("[noncreatable] coclass C { interface IOther; };", self.dir.name)
        self.assertFalse(hidden.creatable)
        self.assertFalse(d.singleton or plain.singleton)
        shared = describe("[singleton] coclass C { interface IOther; };", self.dir.name)
        self.assertTrue(shared.singleton)

    def test_generated_struct_carries_the_description(self):
        path = os.path.join(self.dir.name, "Lib.idl")
        with open(path, "w") as f:
            f.write(library('[progid("V.Thing.1"), error_info(ITop)] coclass Thing { [default, late_bound] interface ITop; '
                            'interface IDispatch; };'))
        out = os.path.join(self.dir.name, "out")
        result = subprocess.run([sys.executable, GENERATOR, path, out], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "Lib.h")) as f:
            header = f.read()
        for line in ['#include "kx/com/class_description.h"',
                     "struct KxClass_Thing {",
                     'static constexpr const char16_t* kName = u"Thing";',
                     "static const IID& DefaultInterface() { return IID_ITop; }",
                     'static constexpr const char16_t* kProgId = u"V.Thing.1";',
                     "static constexpr bool kSingleton = false;",
                     'kRegistration = {nullptr, u"V.Thing.1", nullptr, nullptr, false};',
                     "typedef KxMapEntries<KxMapEntry<ITop>, KxMapDispatch<ITop>> Map;",
                     "typedef KxLateBound<ITop> LateBound;",
                     "typedef KxErrorInfoList<KxErrorInfoMode::kAdds, ITop> ErrorInfo;"]:
            self.assertIn(line, header)
        # Only a description that names such parts brings their declarations.
        self.assertNotIn("dispatch_impl.h", header)
        self.assertNotIn("\nclass ", header)

    def test_a_blind_line_offers_every_id_to_its_part_where_it_stands(self):
        d = describe("""
          coclass C {
            [late_bound] interface ITop;
            [blind(CExtensionsPart)] interface IUnknown;   // after ITop, ahead of IOther
            interface IOther;
            [aggregated(CMarshalerPart)] interface IMarshal;
            [blind(CMarshalerPart)] interface IUnknown;
          };""", self.dir.name)
        self.assertEqual(d.map, ["KxMapEntry<ITop>", "KxMapBlind<CExtensionsPart>", "KxMapEntry<IOther>",
                                 "KxMapAggregate<IMarshal, CMarshalerPart>", "KxMapBlind<CMarshalerPart>"])
        self.assertEqual(d.blind_parts, ["CExtensionsPart", "CMarshalerPart"])
        self.assertEqual(d.parts, ["CMarshalerPart"])
        self.assertEqual(d.late_bound, ["ITop"])
        # Each part is declared once for the description's header, which compiles.
        path = os.path.join(self.dir.name, "Blind.idl")
        with open(path, "w") as f:
            f.write(library("[noncreatable] coclass Thing { [late_bound] interface ITop; "
                            "[blind(CExtensionsPart)] interface IUnknown; [aggregated(CMarshalerPart)] interface "
                            "IMarshal; [blind(CMarshalerPart)] interface IUnknown; };"))
        out = os.path.join(self.dir.name, "out")
        result = subprocess.run([sys.executable, GENERATOR, path, out], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "Blind.h")) as f:
            header = f.read()
        self.assertEqual(header.count("class CExtensionsPart;"), 1)
        self.assertEqual(header.count("class CMarshalerPart;"), 1)
        self.assertIn("KxMapEntries<KxMapEntry<ITop>, KxMapBlind<CExtensionsPart>, KxMapAggregate<IMarshal, "
                      "CMarshalerPart>, KxMapBlind<CMarshalerPart>> Map;", header)
        if shutil.which("c++"):
            check = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-x", "c++", "-I",
                                    os.path.join(ROOT, "platform", "include"), "-I", out,
                                    os.path.join(out, "Blind_tables.cpp")], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stderr[-3000:])

    def test_a_named_list_of_lines_stands_for_its_lines_and_a_class_line_wins(self):
        d = describe("""
          lines Bases { interface IBase; [late_bound] interface IMid; };
          lines Level {
            [late_bound] interface ITop;
            lines Bases;
            interface IDispatch;
            [late_bound] interface IOther;
          };
          coclass C {
            [default, late_bound] interface IOther;   // the class's own line: the list's goes
            lines Level;
            [refused] interface IMid;                 // after the list, still the class's
            lines Bases;                              // named again: its lines are there already
            interface _IHidden;
          };""", self.dir.name)
        self.assertEqual(d.map_lines, ["IOther", "ITop", "IBase", "IDispatch", "IMid", "_IHidden"])
        self.assertEqual(d.map, ["KxMapEntry<IOther>", "KxMapEntry<ITop>", "KxMapVia<IBase, ITop>", "KxMapDispatch<>",
                                 "KxMapRefused<IMid>", "KxMapEntry<_IHidden>"])
        self.assertEqual(d.late_bound, ["IOther", "ITop"])
        self.assertEqual(d.default, "IOther")

    def test_generated_parts_are_declared_for_the_compiler(self):
        path = os.path.join(self.dir.name, "Lib.idl")
        with open(path, "w") as f:
            f.write(library("[noncreatable] coclass Thing { [late_bound] interface ITop; "
                            "[via_impl(ITop)] interface IBase; [aggregated(CMarshalerPart)] interface IMarshal; "
                            "interface IConnectionPointContainer; };"))
        out = os.path.join(self.dir.name, "out")
        result = subprocess.run([sys.executable, GENERATOR, path, out], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "Lib.h")) as f:
            header = f.read()
        for line in ['#include "kx/dispatch/dispatch_impl.h"', '#include "kx/com/ocidl.h"',
                     "class CMarshalerPart;",
                     "KxMapVia<IBase, IDispatchImpl<ITop>>, KxMapAggregate<IMarshal, CMarshalerPart>, "
                     "KxMapEntry<IConnectionPointContainer>> Map;"]:
            self.assertIn(line, header)
        self.assertEqual(header.count('#include "kx/com/ocidl.h"'), 1)
        if shutil.which("c++"):
            check = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-x", "c++", "-I",
                                    os.path.join(ROOT, "platform", "include"), "-I", out,
                                    os.path.join(out, "Lib_tables.cpp")], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stderr[-3000:])


class Mistakes(unittest.TestCase):
    CASES = [
        ("[late_bound] interface _IHidden;", "must be a dual interface"),
        ("[unmapped] interface IOther;", "must be late_bound"),
        ("[late_bound, unmapped, refused] interface IOther;", "no map entry"),
        ("[via(IOther)] interface IBase;", "does not derive from 'IBase'"),
        ("[late_bound(1)] interface IOther; [late_bound] interface IThird;", "every late_bound line has a position"),
        ("[late_bound(1)] interface IOther; [late_bound(1)] interface IThird;", "same position"),
        ("interface IUnknown;", "no line for it"),
        ("[via_impl(IOther)] interface IBase;", "'IOther' does not derive from 'IBase'"),
        ("[via_impl(_IHidden)] interface _IHidden;", "via_impl '_IHidden' must be a dual interface"),
        ("[via_impl(IMid, ITop)] interface IBase;", "via_impl(...) names one dual interface"),
        ("[via(ITop), via_impl(ITop)] interface IBase;", "one part: via or via_impl"),
        ("[refused, aggregated(CPart)] interface IOther;", "answered by no part"),
        ("[late_bound, unmapped, via_impl(ITop)] interface ITop;", "no map entry"),
        ("[late_bound, aggregated(CPart)] interface IOther;", "it is not late_bound"),
        ("[aggregated(IOther)] interface IMarshal;", "names an interface"),
        ("[aggregated(\"CPart\")] interface IMarshal;", "aggregated(...) names one C++ class"),
        ("interface IOther; [blind(CPart)] interface IThird;", "its line is 'interface IUnknown;', not 'IThird'"),
        ("interface IOther; [blind(CPart), late_bound] interface IUnknown;", "a blind line takes no 'late_bound'"),
        ("interface IOther; [blind(CPart), refused] interface IUnknown;", "a blind line takes no 'refused'"),
        ("interface IOther; [blind(IThird)] interface IUnknown;", "blind(IThird) names an interface"),
        ("interface IOther; [blind(CPart, COther)] interface IUnknown;", "blind(...) names one C++ class"),
        ("[blind(CPart)] interface IUnknown; interface IOther;", "a blind line, which has none, cannot come first"),
    ]
    LIST_CASES = [
        ("coclass C { lines Missing; };", "unknown list of lines 'Missing'"),
        ("coclass C { lines Later; }; lines Later { interface IOther; };", "unknown list of lines 'Later'"),
        ("lines L { interface IOther; }; lines L { interface IThird; };", "'L' is declared twice"),
        ("lines IOther { interface IThird; };", "'IOther' is declared twice"),
        ("[hidden] lines L { interface IOther; };", "not an attribute of a list of lines"),
        ("lines L { [late_bound] lines M; };", "a coclass lists 'interface X;', 'dispinterface X;' or 'lines Name;'"),
        # A list's line that the class cannot take is reported on the class's line naming the list.
        ("lines L { [late_bound] interface _IHidden; };\ncoclass C {\n  lines L;\n};",
         "Bad.idl:11: error: late_bound '_IHidden' must be a dual interface"),
    ]
    CLASS_CASES = [
        ('[noncreatable, progid("V.X.1")]', "not registered"),
        ('[threading("Free")]', "needs a progid"),
        ('[progid("V.X.1"), threading("Rental")]', "threading(...)"),
        ("[error_info(IOther), error_info_all]", "one of error_info"),
        ("[error_info(IMissing)]", "unknown interface 'IMissing'"),
        ("[dual]", "not an attribute of a coclass"),
        ("[singleton, aggregatable]", "refuses aggregation"),
    ]

    def check(self, text, message):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Bad.idl")
            with open(path, "w") as f:
                f.write(text)
            result = subprocess.run([sys.executable, GENERATOR, path, os.path.join(d, "out")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn("Bad.idl:", result.stderr)
            self.assertIn(message, result.stderr)
            self.assertEqual(result.stderr.count("\n"), 1, "one short line, no traceback")

    def test_interface_lines_that_say_nothing_or_contradict_are_refused(self):
        for lines, message in self.CASES:
            with self.subTest(message=message):
                self.check(library("coclass C { " + lines + " };"), message)

    def test_lists_of_lines_named_wrongly_are_refused(self):
        for text, message in self.LIST_CASES:
            with self.subTest(message=message):
                self.check(library(text), message)

    def test_coclass_attributes_that_contradict_are_refused(self):
        for attrs, message in self.CLASS_CASES:
            with self.subTest(message=message):
                self.check(library(attrs + " coclass C { interface IOther; };"), message)

    def test_class_attributes_are_refused_on_an_interface(self):
        self.check("library L {\n  [progid(\"V.X.1\")] interface I : IUnknown { HRESULT F(); };\n};",
                   "attribute of a coclass")


if __name__ == "__main__":
    unittest.main()
