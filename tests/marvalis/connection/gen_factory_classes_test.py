#!/usr/bin/env python3
"""Tests of the factory classes' generator: the enumeration, the slot rows, the other classes and
the connection's property list come from the factory-class columns of the type table, the
properties in their position's order; each kind of bad row stops the build naming its line."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "marvalis", "connection", "gen_factory_classes.py")
READER = os.path.join(ROOT, "marvalis", "metadata")
IDLGEN = os.path.join(ROOT, "tools", "idlgen")

ENTITY = {
    "BUG": "2 | BUG | BG_ATTACHMENT | BG_BUG_ID | BG_BUG_VER_STAMP | - | 0 | - | FetchRange | Bug",
    "REQ": "7 | REQ | - | RQ_REQ_ID | - | - | 0 | - | FetchRange | Req",
    "RESULTS": "76 | RESULTS | - | RES_ID | - | - | 3 | yes | FetchRange | Result",
    "FAVORITES": "50 | FAVORITES | - | FAV_ID | - | - | 0 | - | FetchAllRange | Favorite",
    "LINK": "31 | LINK | - | LN_LINK_ID | - | - | 0 | - | FetchRange | Link",
}
NO_TYPE = " | ".join(["-"] * 10)


def row(entity, factory):
    return f"{ENTITY[entity] if entity else NO_TYPE} | {factory}\n"


# Bug at slot 0 exposed second, Req at slot 4 exposed first, Results unexposed, a favorite and a
# stub without slot, a type without factory class.
GOOD = (row("BUG", "CBugFactory | 0 | BugFactory (2) | yes") + row("REQ", "CReqFactory | 4 | ReqFactory (1) | no") +
        row("RESULTS", "CResultFactory | 66 | - | yes") + row("FAVORITES", "CFavoriteFactory | 111 | - | -") +
        row("LINK", "- | - | - | -") + row(None, "GenericKxBaseFactoryEXStub (GenericStub) | 100 | - | -"))


def stub(kinds, factory):
    """A stub row of no type serving the factory kinds `kinds` ("0,1")."""
    cells = ["-"] * 10
    cells[6] = kinds
    return " | ".join(cells) + f" | {factory}\n"


class FactoryClassesGeneratorTest(unittest.TestCase):
    def run_generator(self, data):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "types.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("# a comment line\n\n" + data)
            outs = {k: os.path.join(folder, "out", k)
                    for k in ("enum", "slot-rows", "unslotted", "properties", "stub-kinds")}
            result = subprocess.run([sys.executable, SCRIPT, "--data", path, "--reader", READER, "--idlgen", IDLGEN] +
                                    [a for k, v in outs.items() for a in (f"--{k}", v)],
                                    capture_output=True, text=True)
            texts = {}
            for k, v in outs.items():
                if os.path.exists(v):
                    with open(v, encoding="utf-8") as f:
                        texts[k] = f.read()
            return result, texts

    def test_outputs_follow_the_rows(self):
        result, texts = self.run_generator(GOOD)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(re.findall(r"^  (k\w+) = (\d+),", texts["enum"], re.M),
                         [("kBug", "0"), ("kReq", "4"), ("kResult", "66"), ("kGenericStub", "100"),
                          ("kFavorite", "111")])
        self.assertIn("// slot 1 is not used", texts["enum"])
        self.assertNotIn("slot 67", texts["enum"], "values from 100 on are no slots")
        self.assertIn("kFactoryClassValueCount = 112;", texts["enum"])
        self.assertEqual([l for l in texts["slot-rows"].splitlines() if l.startswith("{")], [
            '{KxFactoryClass::kBug, u"CBugFactory", u"BUG", 2, u"BugFactory", true},',
            '{KxFactoryClass::kReq, u"CReqFactory", u"REQ", 7, u"ReqFactory", false},',
            '{KxFactoryClass::kResult, u"CResultFactory", u"RESULTS", 76, nullptr, true},'])
        self.assertEqual([l for l in texts["unslotted"].splitlines() if l.startswith("{")], [
            '{KxFactoryClass::kGenericStub, u"GenericKxBaseFactoryEXStub", nullptr, 0, nullptr, false},',
            '{KxFactoryClass::kFavorite, u"CFavoriteFactory", u"FAVORITES", 50, nullptr, false},'])
        self.assertEqual(re.findall(r"X\((\w+), (\w+)\)", texts["properties"]),
                         [("ReqFactory", "kReq"), ("BugFactory", "kBug")])
        self.assertEqual([l for l in texts["stub-kinds"].splitlines() if l.startswith("{")], [])

    def test_stub_rows_name_their_factory_kinds_in_kind_order(self):
        data = (row("BUG", "CBugFactory | 0 | BugFactory (1) | yes") +
                stub("3", "KxDependentStub (DependentStub) | 102 | - | -") +
                stub("1, 0", "GenericKxBaseFactoryEXStub (GenericStub) | 100 | - | -") +
                stub("-", "KxSpareStub (SpareStub) | 105 | - | -"))
        result, texts = self.run_generator(data)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([l for l in texts["stub-kinds"].splitlines() if l.startswith("{")], [
            "{0, KxFactoryClass::kGenericStub},", "{1, KxFactoryClass::kGenericStub},",
            "{3, KxFactoryClass::kDependentStub},"])

    def test_classes_without_a_value_are_no_classes_of_the_link(self):
        further = " | ".join(["31"] + ["-"] * 9) + " | CBug2OthersLinkFactory | - | - | -\n"
        result, texts = self.run_generator(GOOD.replace(row("LINK", "- | - | - | -"), row("LINK", "CAll2BugLinkFactory | - | - | -")) + further)
        self.assertEqual(result.returncode, 0, result.stderr)
        _, plain = self.run_generator(GOOD)
        self.assertEqual(texts, plain)

    def test_bad_rows_stop_the_build_naming_the_line(self):
        bug = row("BUG", "CBugFactory | 0 | BugFactory (1) | yes")
        cases = [
            (bug + row("REQ", "CReqFactory | 0 | ReqFactory (2) | yes"), 4, "class value 0 repeats"),
            (bug + row("REQ", "CReqFactory (Bug) | 4 | ReqFactory (2) | yes"), 4, "name Bug repeats"),
            (bug + row("REQ", "CBugFactory (Req) | 4 | ReqFactory (2) | yes"), 4, "factory class CBugFactory repeats"),
            (bug + row("REQ", "CReqFactory | 4 | BugFactory (2) | yes"), 4, "connection property BugFactory repeats"),
            (bug + row("REQ", "CReqFactory | 4 | ReqFactory (1) | yes"), 4, "property position 1 repeats"),
            (bug + row("REQ", "CReqFactory | 4 | ReqFactory (3) | yes"), 4, "position 3 leaves 2 unused"),
            (row("FAVORITES", "CFavoriteFactory | 111 | FavoriteFactory (1) | -"), 3, "belongs to a class without a slot"),
            (row("FAVORITES", "CFavoriteFactory | 111 | - | yes"), 3, "a dash for one without"),
            (row("BUG", "CBugFactory | 0 | BugFactory (1) | -"), 3, "yes or no for a class with a slot"),
            (row(None, "CLonelyFactory | 5 | - | no"), 3, "has a slot but no type"),
            (row("BUG", "GenericStub | 0 | - | yes"), 3, "is not C<name>Factory"),
            (row("BUG", "CBugFactory | 256 | - | -"), 3, "bad class value"),
            (row("BUG", "CBugFactory | 0 | BugFactory | yes"), 3, "needs its position"),
            (row("BUG", "- | 0 | - | -"), 3, "dashes in the factory columns"),
            (row("LINK", "CLinkFactory | - | LinkFactory (1) | -"), 3, "without a class value has a type"),
            (row(None, "CLinkFactory | - | - | -"), 3, "without a class value has a type"),
            (row("LINK", "CLinkFactory (Link) | - | - | -"), 3, "without a class value has a type"),
            (row("LINK", "CLinkFactory | - | - | -") + row("BUG", "CLinkFactory | - | - | -"), 4,
             "factory class CLinkFactory repeats"),
            (" | ".join(["31"] + ["-"] * 13) + "\n", 3, "names a further factory class"),
            (" | ".join(["32"] + ["-"] * 9) + " | CLinkFactory | - | - | -\n", 3, "type code 32 of a further"),
            ("- | BUG | - | - | - | - | - | - | - | - | CBugFactory | 100 | - | -\n", 3, "dashes in its first ten"),
            (ENTITY["BUG"] + " | CBugFactory | 0 | BugFactory (1)\n", 3, "expected 10 columns (or 14"),
            (stub("0,6", "KxStub (Stub) | 100 | - | -"), 3, "are a list of 0..5"),
            (stub("two", "KxStub (Stub) | 100 | - | -"), 3, "are a list of 0..5"),
            (stub("2", "- | - | - | -"), 3, "factory kinds belong to a stub class"),
            (stub("0,1", "KxStub (Stub) | 100 | - | -") + stub("1", "KxOther (Other) | 101 | - | -"), 4,
             "factory kind 1 is the stub class KxStub's already"),
        ]
        for data, line, message in cases:
            with self.subTest(message=message):
                result, texts = self.run_generator(data)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertIn(f"types.txt:{line}:", result.stderr)
                self.assertEqual(texts, {})


if __name__ == "__main__":
    unittest.main()
