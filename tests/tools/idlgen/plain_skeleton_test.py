#!/usr/bin/env python3
"""Tests of the skeletons of classes without a level: a coclass with cxx_class and cxx_header and no
on(...) gets KxImplements_<Coclass><D> with its dual parts, multi-dual part, error information,
object root, class object, connection points and the members its impl(...) lines forward; and the
mistakes the generator refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from skeleton_test import CLASSES, ENTITIES, generate as generate_extension  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")

INTERFACES = """
  [dual] interface IThing : IDispatch { [propget] HRESULT Name([out, retval] BSTR* v); HRESULT _Clear(); };
  [dual] interface IThing2 : IThing { HRESULT More([in] BSTR text, [out, retval] LONG* n); };
  [dual] interface ILimit : IDispatch { [propget] HRESULT Limit([out, retval] LONG* v);
                                        [propput] HRESULT Limit([in] LONG v); };
  [dual] interface IOther : IDispatch { HRESULT Refresh(); };
  interface _IInternal : IUnknown { HRESULT Peek([out] LONG* v); };
  [uuid(8E514096-B188-4CAF-9F5E-406B7C8D9EA5)] dispinterface _DEvents { properties: methods: [id(1)] void Changed(); };
"""

THING = """[noncreatable, cxx_class("CThing"), cxx_header("app/thing.h"), error_info(IThing2)]
  coclass Thing {
    [default, late_bound, impl(engine_, "_")] interface IThing2;
    interface IThing;
    [late_bound, impl(engine_)] interface ILimit;
    interface _IInternal;
    interface IDispatch;
    interface ISupportErrorInfo;
    interface IConnectionPointContainer;
    [default, source] dispinterface _DEvents;
  };"""


def library(coclasses):
    return ("[uuid(6F1D2C3B-4A59-4687-9E1F-2A3B4C5D6E7F), version(1.0)] library L {\n" + INTERFACES + coclasses +
            "\n};")


class PlainSkeletons(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def generate(self, coclasses):
        path = os.path.join(self.dir.name, "L.idl")
        with open(path, "w") as f:
            f.write(library(coclasses))
        out = os.path.join(self.dir.name, "out")
        result = subprocess.run([sys.executable, GENERATOR, path, out, "--classes", path],
                                capture_output=True, text=True)
        return result, out

    def skeleton(self, coclasses):
        result, out = self.generate(coclasses)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "L_classes.h")) as f:
            header = f.read()
        with open(os.path.join(out, "L_classes.cpp")) as f:
            source = f.read()
        return header, source

    def refused(self, coclasses, message):
        result, _ = self.generate(coclasses)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(message, result.stderr)

    def test_the_skeleton_derives_from_the_plumbing_and_the_parts_in_listing_order(self):
        header, source = self.skeleton(THING)
        bases = ["XMultiDualImpl", "CComObjectRootEx<CComMultiThreadModel>", "KxSupportErrorInfoOf<D>",
                 "IDispatchImpl<IThing2>", "IDispatchImpl<ILimit>", "_IInternal",
                 "IConnectionPointContainerImpl<KxImplements_Thing<D>>", "IConnectionPointImplMT<D, &DIID__DEvents>",
                 "CComCoClass<D>"]
        pad = " " * len("class KxImplements_Thing : ")
        self.assertIn("template <class D>\nclass KxImplements_Thing : public " +
                      (",\n" + pad + "public ").join(bases) + " {", header)
        # IThing is answered by IThing2's part: no second part of it.
        self.assertNotIn("IDispatchImpl<IThing>", header)
        self.assertIn("  KX_COCLASS_SKELETON(KxImplements_Thing, D, Thing, void)", header)
        self.assertIn("  BEGIN_CONNECTION_POINT_MAP(KxImplements_Thing)\n    CONNECTION_POINT_ENTRY(DIID__DEvents)\n"
                      "  END_CONNECTION_POINT_MAP()", header)
        for include in ("runtime/com/x_multi_dual_impl.h", "kx/com/connection_point.h", "kx/com/coclass_skeleton.h",
                        "kx/dispatch/dispatch_impl.h", "runtime/com/skeleton_forward.h", "L.h"):
            self.assertIn(f'#include "{include}"', header)
        # The source includes the class's header and instantiates nothing.
        self.assertIn('#include "app/thing.h"', source)
        self.assertNotIn("template class", source)

    def test_each_member_of_an_impl_line_is_forwarded_once_with_its_log_name_and_interface(self):
        header, _ = self.skeleton(THING)
        forwarded = [
            ("get_Name(BSTR* v)", 'engine_, get_Name, (v), "_get_Name", IThing2'),
            # The prefix once only: the member's own name already starts with it.
            ("_Clear()", 'engine_, _Clear, (), "_Clear", IThing2'),
            ("More(BSTR text, LONG* n)", 'engine_, More, (text, n), "_More", IThing2'),
            # Without a prefix the log name is the member's.
            ("get_Limit(LONG* v)", 'engine_, get_Limit, (v), "get_Limit", ILimit'),
            ("put_Limit(LONG v)", 'engine_, put_Limit, (v), "put_Limit", ILimit'),
        ]
        for signature, call in forwarded:
            with self.subTest(signature):
                self.assertEqual(header.count(f"  HRESULT {signature} override {{\n"
                                              f"    KX_SKELETON_FORWARD(KxImplements_Thing, {call})\n  }}"), 1)
        # Lines without impl(...) forward nothing: their members are the class's.
        self.assertNotIn("Peek", header)

    def test_a_single_dual_without_error_information_gets_only_its_part(self):
        header, _ = self.skeleton("""[noncreatable, cxx_class("ns::CManager"), cxx_header("m.h")]
          coclass Manager { [default, late_bound] interface IOther; interface IDispatch; };""")
        self.assertIn("class KxImplements_Manager : public CComObjectRootEx<CComMultiThreadModel>,", header)
        self.assertIn("public IDispatchImpl<IOther>,", header)
        self.assertNotIn("XMultiDualImpl", header)
        self.assertNotIn("KxSupportErrorInfoOf", header)
        self.assertNotIn("CONNECTION_POINT", header)
        self.assertNotIn("KX_SKELETON_FORWARD", header)

    def test_a_class_with_an_object_map_row_or_without_a_class_gets_no_skeleton(self):
        header, _ = self.skeleton(THING + """
          [progid("L.Row.1"), object_map(1), cxx_class("CRow"), cxx_header("row.h")]
          coclass Row { [default] interface IOther; };
          [noncreatable] coclass Bare { [default] interface IOther; };""")
        self.assertIn("class KxImplements_Thing ", header)
        self.assertNotIn("KxImplements_Row", header)
        self.assertNotIn("KxImplements_Bare", header)

    def test_a_class_on_a_level_answers_its_source_through_its_container_line(self):
        bug = 'coclass Bug { [default] interface IBug; };'
        source = ('coclass Bug { [default] interface IBug; [part] interface IConnectionPointContainer; '
                  '[default, source] dispinterface _DBugEvents; };')
        events = '[uuid(7D403F85-A077-4B9E-8E4D-3F5A6B7C8D94)] dispinterface _DBugEvents { properties: methods: };\n'
        classes = CLASSES.replace(bug, source)
        self.assertNotEqual(classes, CLASSES)
        entities = ENTITIES.replace("[part] library L {", "[part] library L {\n" + events, 1)
        result, out = generate_extension(self.dir.name, classes, entities=entities)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "classes_classes.h")) as f:
            header = f.read()
        self.assertIn("public IConnectionPointContainerImpl<KxImplements_Bug<D>>, "
                      "public IConnectionPointImplMT<D, &DIID__DBugEvents>, public CComCoClass<D> {", header)
        self.assertIn("  BEGIN_CONNECTION_POINT_MAP(KxImplements_Bug)\n    CONNECTION_POINT_ENTRY(DIID__DBugEvents)\n",
                      header)
        self.assertIn('#include "kx/com/connection_point.h"', header)
        # Without the source line the part stays the interface, whose members the class writes.
        result, out = generate_extension(self.dir.name, CLASSES.replace(
            bug, 'coclass Bug { [default] interface IBug; [part] interface IConnectionPointContainer; };'),
            entities=entities)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "classes_classes.h")) as f:
            header = f.read()
        self.assertIn("public IConnectionPointContainer, public CComCoClass<D> {", header)
        self.assertNotIn("CONNECTION_POINT_MAP", header)

    def test_classes_naming_one_list_of_lines_get_the_skeletons_of_their_lines_written_out(self):
        body = THING[THING.index("{") + 1:THING.rindex("}")]
        listed = THING.replace(body, "\n    lines ThingLines;\n  ")
        gizmo = listed.replace('cxx_class("CThing")', 'cxx_class("CGizmo")').replace("coclass Thing", "coclass Gizmo")
        header, _ = self.skeleton("lines ThingLines {" + body + "};\n  " + listed + "\n  " + gizmo)
        written, _ = self.skeleton(THING)
        own = header[header.index("// Thing without a level"):header.index("// Gizmo without a level")]
        self.assertEqual(own.rstrip(), written[written.index("// Thing without a level"):].rstrip())
        # The second class's skeleton is the same but for its names (of the same length).
        renamed = (own.replace("KxImplements_Thing", "KxImplements_Gizmo").replace("// Thing without a level: CThing",
                   "// Gizmo without a level: CGizmo").replace(", D, Thing, void)", ", D, Gizmo, void)"))
        self.assertEqual(header[header.index("// Gizmo without a level"):].rstrip(), renamed.rstrip())

    def test_mistakes_are_refused(self):
        cases = [
            ('[noncreatable] coclass C { [default, impl(engine_)] interface IOther; };', "impl(...) is for a class "
             "skeleton"),
            ('[noncreatable, cxx_class("C")] coclass C { [default] interface IOther; };', "needs cxx_header(\"...\") beside its cxx_class"),
            ('[noncreatable, cxx_class("C"), cxx_header("c.h"), data_class("D")] coclass C { [default] interface '
             'IOther; };', "'data_class' belongs to a class on a level"),
            ('[noncreatable, cxx_class("C"), cxx_header("c.h")] coclass C { [default, part] interface IOther; };',
             "part 'IOther' is for a class on a level"),
            ('[noncreatable, cxx_class("C"), cxx_header("c.h")] coclass C { [default] interface IOther; '
             '[impl(engine_)] interface IDispatch; };', "not 'IDispatch'"),
            ('[noncreatable, cxx_class("C"), cxx_header("c.h")] coclass C { [default, impl("engine_")] interface '
             'IOther; };', "impl(...) names the data member"),
            ('[noncreatable, cxx_class("C"), cxx_header("c.h")] coclass C { [default] interface IOther; '
             '[default, source] dispinterface _DEvents; };', "it lists IConnectionPointContainer"),
        ]
        for coclass, message in cases:
            with self.subTest(message):
                self.refused(coclass, message)


if __name__ == "__main__":
    unittest.main()
