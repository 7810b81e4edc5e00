#!/usr/bin/env python3
"""Tests of the built-in object types' generator: names become the exported constants that hold
them (or literals), class ids are the interface generator's derived ids (or the fixed ones a row
gives), and each kind of bad row stops the build with a message naming the line."""

import os
import subprocess
import sys
import tempfile
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "marvalis", "metadata", "gen_object_types.py")
NAMES_DIR = os.path.join(ROOT, "marvalis", "runtime", "names")
IDLGEN_DIR = os.path.join(ROOT, "tools", "idlgen")

# The interface generator's project namespace, written out here so that a change on either side
# shows: the registry must carry the ids the type library gives its classes.
PROJECT_NAMESPACE = uuid.UUID("6f3e2a51-8c1d-4b7a-9e02-5d4c3b2a1f90")

GOOD = "2 | BUG | BG_ATTACHMENT | BG_BUG_ID | BG_BUG_VER_STAMP | - | 0 | - | FetchRange | Bug\n"


def guid_init(u):
    b = u.bytes
    return (f"{{0x{b[0:4].hex().upper()}, 0x{b[4:6].hex().upper()}, 0x{b[6:8].hex().upper()}, "
            f"{{{', '.join(f'0x{x:02X}' for x in b[8:16])}}}}}")


class GeneratorTest(unittest.TestCase):
    def run_generator(self, data):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "types.txt")
            out = os.path.join(folder, "out", "rows.inc")
            with open(path, "w", encoding="utf-8") as f:
                f.write("# a comment line\n\n" + data)
            result = subprocess.run(
                [sys.executable, SCRIPT, "--data", path, "--names", os.path.join(NAMES_DIR, "name_constants.txt"),
                 "--names-generator", NAMES_DIR, "--idlgen", IDLGEN_DIR, "--library", "KxAPIOLELib",
                 "--out", out], capture_output=True, text=True)
            if not os.path.exists(out):
                return result, None
            with open(out, encoding="utf-8") as f:
                return result, f.read()

    def test_names_become_constants_and_ids_are_derived(self):
        result, text = self.run_generator(
            GOOD + "74 | BPM_ELEMENTS | BPME_HAS_ATTACHMENTS | BPME_ID | - | BPME_SUBTYPE_ID (no) | 4 | - | "
                   "FetchAllRange | BPModelElement\n"
                   "300 | NO_SUCH_TABLE | - | NS_ID | - | NS_TYPE (yes) | 3 | no | FetchRange | "
                   "Own {01234567-89AB-CDEF-0123-456789ABCDEF}\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [l for l in text.splitlines() if l.startswith("{")]
        self.assertEqual(len(lines), 3)
        bug = uuid.uuid5(PROJECT_NAMESPACE, "KxAPIOLELib.Bug")
        self.assertEqual(lines[0], "{2, BUG_TABLE, BUG_ATTACHMENT, BUG_BUG_ID, BUG_VER_STAMP, nullptr, false, 0, false, "
                                   f"&Global::ModuleValues::fetchRange, {guid_init(bug)}, u\"Bug\"}},")
        self.assertIn("nullptr, BPM_ELEMENT_SUBTYPE_ID, false, 4, false, &Global::ModuleValues::fetchAllRange", lines[1])
        # Names no constant holds are written as they are; a fixed id is taken as given.
        self.assertIn('{300, u"NO_SUCH_TABLE", nullptr, u"NS_ID", nullptr, u"NS_TYPE", true, 3, false,', lines[2])
        self.assertIn(guid_init(uuid.UUID("01234567-89AB-CDEF-0123-456789ABCDEF")), lines[2])

    def test_bad_rows_stop_the_build(self):
        cases = [
            ("2 | BUG | - | BG_BUG_ID | - | - | 0 | - | FetchRange\n", "expected 10 columns"),
            ("x | BUG | - | BG_BUG_ID | - | - | 0 | - | FetchRange | Bug\n", "bad type code"),
            ("2 | BUG | - | BG_BUG_ID | - | - | 6 | - | FetchRange | Bug\n", "not 0..5"),
            ("2 | BUG | - | BG_BUG_ID | - | - | 0 | yes | FetchRange | Bug\n", "kind 3 alone"),
            ("2 | BUG | - | BG_BUG_ID | - | - | 3 | - | FetchRange | Bug\n", "kind 3 alone"),
            ("2 | BUG | - | BG_BUG_ID | - | - | 0 | - | FetchSome | Bug\n", "unknown fetch-range key"),
            ("2 | BUG | - | BG_BUG_ID | - | BG_TYPE | 0 | - | FetchRange | Bug\n", "needs (yes) or (no)"),
            ("2 | BUG | - | BG BUG | - | - | 0 | - | FetchRange | Bug\n", "is no name"),
            ("2 | BUG | - | BG_BUG_ID | - | - | 0 | - | FetchRange | Bug {nope}\n", "bad coclass"),
            (GOOD + "2 | REQ | - | RQ_REQ_ID | - | - | 0 | - | FetchRange | Req\n", "type code 2 repeats"),
            (GOOD + "7 | BUG | - | RQ_REQ_ID | - | - | 0 | - | FetchRange | Req\n", "table BUG repeats"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                result, text = self.run_generator(data)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertIn("types.txt:", result.stderr)
                self.assertIsNone(text)


if __name__ == "__main__":
    unittest.main()
