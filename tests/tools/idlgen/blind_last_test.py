#!/usr/bin/env python3
"""Tests of blind_last(CPart), a class on a level whose map ends with a blind part asked after the
level's entries: the skeleton's level wrapped in KxBlindLast, the refusals left to the part, the
output that carries it, and the mistakes the generator refuses."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from skeleton_test import CLASSES, generate, idlgen, skeleton_descriptions, skeletons  # noqa: E402

BUG = "coclass Bug { [default] interface IBug; };"


def on_level(attrs, body):
    return f'[on(SimpleKeyField), cxx_class("C"), data_class("D"), cxx_header("c.h"){attrs}] coclass C {{ {body} }};'


class BlindLast(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def read(self, out, name):
        with open(os.path.join(out, name)) as f:
            return f.read()

    def test_the_level_is_wrapped_and_the_refused_interfaces_are_withheld_for_the_part(self):
        level = "CKxSimpleKeyField<D, D, IBug>"
        cases = [
            # (name, attributes, lines, template, map of the description)
            ("without the attribute the level and its refusals stay", "",
             "[default, late_bound] interface IBug; [refused] interface IBaseField2;", level,
             ["KxMapVia<IUnknown, IBug>", "KxMapEntry<IBug>", "KxMapRefused<IBaseField2>"]),
            ("nothing refused: the part alone", ", blind_last(CExtensions)",
             "[default, late_bound] interface IBug; interface IBaseField2;",
             f"KxBlindLast<{level}, CExtensions>", ["KxMapEntry<IBug>", "KxMapEntry<IBaseField2>"]),
            ("refusals in listing order, no refusal entry left", ", blind_last(CEntityParts)",
             "[default, late_bound, refused] interface IBug; interface _IBaseField; [refused] interface IBaseField2;",
             f"KxBlindLast<{level}, CEntityParts, IBug, IBaseField2>", ["KxMapEntry<_IBaseField>"]),
            ("a part of its own keeps the identity first", ", blind_last(CExtensions)",
             "[default, late_bound] interface IBug; [refused] interface IBaseField3; [part] interface IBaseField4;",
             f"KxBlindLast<{level}, CExtensions, IBaseField3>",
             ["KxMapVia<IUnknown, IBug>", "KxMapEntry<IBug>", "KxMapEntry<IBaseField4>"]),
        ]
        for name, attrs, lines, template, described_map in cases:
            with self.subTest(name):
                s = skeletons(on_level(attrs, lines), self.dir.name)["C"]
                self.assertEqual(s.template("D"), template)
                described = skeleton_descriptions(on_level(attrs, lines), self.dir.name)["C"]
                self.assertEqual(described.map, described_map)
                self.assertEqual(len(described.map), len(described.map_lines))
                # The refused default stays registered for late binding.
                self.assertEqual(described.late_bound, ["IBug"])

    def test_the_skeleton_header_includes_the_level_and_names_it_in_its_line(self):
        classes = CLASSES.replace(
            'cxx_class("app::CBug"), data_class("app::CBugData"), cxx_header("app/bug.h")]\n  ' + BUG,
            'cxx_class("app::CBug"), data_class("app::CBugData"), cxx_header("app/bug.h"), '
            'blind_last(CEntityParts)]\n  coclass Bug { [default, refused] interface IBug; interface IBaseField2; };')
        self.assertNotEqual(classes, CLASSES)
        result, out = generate(self.dir.name, classes)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn('#include "kx/com/blind_last_level.h"', skeleton)
        wrapped = "KxBlindLast<CKxSimpleKeyField<D, app::CBugData, IBug>, CEntityParts, IBug>"
        self.assertIn(f"class KxImplements_Bug : public {wrapped}, public CComCoClass<D> {{", skeleton)
        self.assertIn(f"KX_COCLASS_SKELETON(KxImplements_Bug, D, Bug, {wrapped})", skeleton)
        self.assertIn(f"using {wrapped}::KxBlindLast;", skeleton)
        self.assertNotIn("KxMapRefused<IBug>", self.read(out, "classes.h"))
        # The factory of the same file is untouched.
        self.assertIn("class KxImplements_BugFactory : public CKxSimpleKeyFactory<app::CBug, app::CBugData, D, "
                      "IBugFactory>, public CComCoClass<D> {", skeleton)
        # Without the attribute nothing of it is written.
        result, out = generate(self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("KxBlindLast", self.read(out, "classes_classes.h"))
        self.assertNotIn("blind_last_level.h", self.read(out, "classes_classes.h"))

    def test_mistakes_are_refused(self):
        body = "[default, late_bound] interface IBug;"
        cases = [
            (on_level(", blind_last", body), "blind_last(...) names one C++ class"),
            (on_level(', blind_last("CExtensions")', body), "blind_last(...) names one C++ class"),
            (on_level(", blind_last(A, B)", body), "blind_last(...) names one C++ class"),
            (on_level(", blind_last(ns::CExtensions)", body), "blind_last(...) names one C++ class"),
            (on_level(", blind_last(IBug)", body), "blind_last(IBug) names an interface"),
            (on_level(", blind_last(IUnknown)", body), "blind_last(IUnknown) names an interface"),
            (on_level(", blind_last(A), blind_last(B)", body), "names one blind_last part"),
            ('[blind_last(CExtensions)] coclass Plain { interface IBug; };', "'blind_last' belongs to a class on a level"),
        ]
        for text, message in cases:
            with self.subTest(message=message, text=text):
                with self.assertRaises(idlgen.IdlError) as raised:
                    skeletons(text, self.dir.name)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
