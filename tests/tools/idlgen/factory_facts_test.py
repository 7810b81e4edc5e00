#!/usr/bin/env python3
"""Tests of the factory facts table's reader and header (tools/idlgen/factory_facts.py): the
member bodies and parent keys, the owner-bound rows with their context in order and their type
code and table from the object types' table, the construction types of the classes the link does
not make by value, and the lines it refuses with their file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "idlgen", "factory_facts.py")
READER = os.path.join(ROOT, "marvalis", "metadata")

# The object types' rows of the classes below: a class with a slot, one the link does not make by
# value, and a further class of a type.
TYPES = """\
9   | STEP  | ST_ATTACHMENT | ST_ID | - | - | 0 | - | FetchRange | Step | CStepFactory | 14 | StepFactory (1) | yes
9   | -     | -             | -     | - | - | - | - | -          | -    | CBPStepFactory | - | - | -
64  | ITEMS | -             | IT_ID | - | - | 0 | - | FetchRange | Item | CItemFactory | - | - | -
"""

TABLE = """# comment
bodies CMilestoneFactory | owned      | yes | no  | LIBRARIES | -
bodies CReqFactory       | new-entity | no  | yes | -         | RQ_FATHER_ID
owner   CStepFactory | 8 | STEP | GetStepValue | DeleteStep | - | CKxBaseStep | CStep
context CStepFactory | RUNKEY      | owner id | fetch, delete  # the run
context CStepFactory | HAS_LINKAGE | "a#b"    | fetch
owner   CItemFactory | - | OTHER | GetItems (generic) | DeleteItems (generic) | - | CItemData | CItem
context CItemFactory | OWNER_ID    | owner id if any | fetch
"""


class FactoryFacts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def run_table(self, text, types=TYPES):
        table = os.path.join(self.dir.name, "facts.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(text)
        object_types = os.path.join(self.dir.name, "types.txt")
        with open(object_types, "w", encoding="utf-8") as f:
            f.write(types)
        out = os.path.join(self.dir.name, "facts.h")
        done = subprocess.run([sys.executable, SCRIPT, table, object_types, READER, out], capture_output=True,
                              text=True)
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

    def test_a_class_not_made_by_value_is_constructed_with_its_types_code_and_table(self):
        done, header = self.run_table(TABLE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('kKxFactoryType<CItemFactory>{64, u"ITEMS"};', header)
        self.assertIn('kKxFactoryType<CBPStepFactory>{9, u"STEP"};', header)
        # The link's creator gives a class with a value its row's code and table.
        self.assertNotIn("kKxFactoryType<CStepFactory>", header)

    def test_an_owner_line_whose_class_has_no_object_type_row_stops_it(self):
        text = TABLE + "owner   CBPStepFactory | 8 | STEP | GetStepValue | DeleteStep | - | CKxBaseStep | CStep\n"
        done, _ = self.run_table(text, TYPES.replace("CBPStepFactory", "COtherFactory"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("facts.txt:9:", done.stderr)
        self.assertIn("owner class CBPStepFactory has no row in the object types' table", done.stderr)

    def test_a_bad_object_type_row_stops_it_naming_the_row(self):
        done, _ = self.run_table(TABLE, TYPES + "31 | - | - | - | - | - | - | - | - | - | CLinkFactory | - | - | -\n")
        self.assertEqual(done.returncode, 1)
        self.assertIn("types.txt:4:", done.stderr)
        self.assertIn("type code 31 of a further factory class has no row", done.stderr)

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
            ("owner type", "owner CItemFactory | x | T | F | D | - | C | C\n", "facts.txt:1:", "owner type"),
            ("function", "owner CItemFactory | - | T | F(x) | D | - | C | C\n", "facts.txt:1:", "fetch function"),
            ("no context", "bodies CB | owned | no | no | - | -\nowner CItemFactory | - | T | F | D | - | C | C\n",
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
