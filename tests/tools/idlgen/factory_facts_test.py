#!/usr/bin/env python3
"""Tests of the factory facts table's reader and header (tools/idlgen/factory_facts.py): the
member bodies and parent keys, the owner-bound rows with their context in order, and the lines it
refuses with their file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "idlgen", "factory_facts.py")

TABLE = """# comment
bodies CMilestoneFactory | owned      | yes | no  | LIBRARIES | -
bodies CReqFactory       | new-entity | no  | yes | -         | RQ_FATHER_ID
owner   CStepFactory | 9 | STEP | 8 | STEP | GetStepValue | DeleteStep | - | CKxBaseStep | CStep
context CStepFactory | RUNKEY      | owner id | fetch, delete  # the run
context CStepFactory | HAS_LINKAGE | "a#b"    | fetch
owner   CItemFactory | 64 | ITEMS | - | OTHER | GetItems (generic) | DeleteItems (generic) | - | CItemData | CItem
context CItemFactory | OWNER_ID    | owner id if any | fetch
"""


class FactoryFacts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def run_table(self, text):
        table = os.path.join(self.dir.name, "facts.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(self.dir.name, "facts.h")
        done = subprocess.run([sys.executable, SCRIPT, table, out], capture_output=True, text=True)
        header = None
        if done.returncode == 0:
            with open(out, encoding="utf-8") as f:
                header = f.read()
        return done, header

    def test_bodies_and_parent_keys_become_the_classes_entries(self):
        done, header = self.run_table(TABLE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("kKxFactoryBodies<CMilestoneFactory>{KxAddItemBody::kOwned, true, false, u\"LIBRARIES\", "
                      "nullptr};", header)
        self.assertIn("kKxFactoryBodies<CReqFactory>{KxAddItemBody::kNewEntity, false, true, nullptr, "
                      "u\"RQ_FATHER_ID\"};", header)

    def test_an_owner_row_holds_its_functions_and_its_context_in_order(self):
        done, header = self.run_table(TABLE)
        self.assertEqual(done.returncode, 0, done.stderr)
        runkey = header.index('{u"RUNKEY", KxOwnerValue::kOwnerId, kKxFetchField | kKxDeleteField},')
        linkage = header.index('{u"HAS_LINKAGE", KxOwnerValue::kText, kKxFetchField, u"a#b"},')
        self.assertLess(runkey, linkage)
        self.assertIn('9, u"STEP", 8, u"STEP", kCStepFactoryContext,', header)
        self.assertIn('{u"GetStepValue", &IKxServerApi::GetStepValue}, {u"DeleteStep", &IKxServerApi::DeleteStep}, {},',
                      header)
        self.assertIn('u"CKxBaseStep", u"CStep is not available."};', header)
        # The generic record call has no member; the binder's owner type is -1.
        self.assertIn('64, u"ITEMS", -1, u"OTHER", kCItemFactoryContext,', header)
        self.assertIn('{u"GetItems"}, {u"DeleteItems"}, {},', header)
        self.assertIn("kKxOwnerBound<CItemFactory> = &kxfacts::kCItemFactory;", header)
        self.assertIn("kKxHasOwnerBoundRow<CStepFactory> = true;", header)

    def test_bad_lines_stop_it_naming_the_line(self):
        cases = [
            ("unknown kind", "row CA | owned | no | no | - | -\n", "facts.txt:1:", "bodies, owner or context"),
            ("cell count", "bodies CA | owned | no | no | -\n", "facts.txt:1:", "6 cells"),
            ("AddItem", "bodies CA | own | no | no | - | -\n", "facts.txt:1:", "AddItem"),
            ("yes or no", "bodies CA | owned | maybe | no | - | -\n", "facts.txt:1:", "owner id"),
            ("twice", "bodies CA | owned | no | no | - | -\nbodies CA | owned | no | no | - | -\n", "facts.txt:2:",
             "has bodies already"),
            ("context first", "context CA | F | owner id | fetch\n", "facts.txt:1:", "no owner line"),
            ("context value", TABLE + "context CStepFactory | X | owner name | fetch\n", "facts.txt:9:",
             "context value"),
            ("request", TABLE + "context CStepFactory | X | owner id | post\n", "facts.txt:9:", "a request"),
            ("type code", "owner CA | x | T | - | T | F | D | - | C | C\n", "facts.txt:1:", "type code"),
            ("function", "owner CA | 1 | T | - | T | F(x) | D | - | C | C\n", "facts.txt:1:", "fetch function"),
            ("no context", "bodies CB | owned | no | no | - | -\nowner CA | 1 | T | - | T | F | D | - | C | C\n",
             "facts.txt:2:", "no context line"),
        ]
        for name, text, where, message in cases:
            with self.subTest(name):
                done, _ = self.run_table(text)
                self.assertEqual(done.returncode, 1)
                self.assertIn(where, done.stderr)
                self.assertIn(message, done.stderr)


if __name__ == "__main__":
    unittest.main()
