#!/usr/bin/env python3
"""Tests of the include-direction check: each forbidden direction, planted in a small tree of its
own, fails the check with a line naming the file, the line and the folders; the allowed ones pass."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "layercheck", "layercheck.py")

# A tree with a file in each folder the cases include; every file includes nothing.
BASE_FILES = [
    "platform/include/kx/types.h",
    "platform/src/core/private.h",
    "marvalis/runtime/strings/cbstr.h",
    "marvalis/connection/link.h",
    "marvalis/framework/factory.h",
    "marvalis/defects/bug.h",
    "marvalis/module/module_entry.h",
    "ferrant/support/logger.h",
    "ferrant/http/adv_http.h",
    "ferrant/transport/cert_callbacks.h",
    "ferrant/transport/cookie_store.h",
    "ferrant/transport/exchange.h",
    "ferrant/api/link.h",
    "shared/units.h",
    "brisquet/flat_api.h",
    "tools/idlgen/include/kx_generated_support.h",
]

# (including file, include line, text expected in the offence, or None when allowed).
CASES = [
    # Upward in the object model.
    ("marvalis/runtime/errors/make_error.cpp", '#include "module/module_entry.h"',
     "marvalis/runtime may not include marvalis/module"),
    ("marvalis/runtime/xml/warning.cpp", '#include "connection/link.h"',
     "marvalis/runtime may not include marvalis/connection"),
    ("marvalis/connection/link.cpp", '#include "framework/factory.h"',
     "marvalis/connection may not include marvalis/framework"),
    ("marvalis/framework/list.cpp", '#include "defects/bug.h"',
     "marvalis/framework may not include marvalis/defects"),
    ("marvalis/analysis/graph.cpp", '#include "module/module_entry.h"',
     "marvalis/analysis may not include marvalis/module"),
    # A folder that is not in the order cannot slip past it.
    ("marvalis/gadgets/thing.cpp", '#include "runtime/strings/cbstr.h"',
     "marvalis/gadgets is not in the layer order"),
    # Downward and sideways in the object model.
    ("marvalis/module/marvalis_module.cpp", '#include "defects/bug.h"', None),
    ("marvalis/defects/bug.cpp", '#include "framework/factory.h"', None),
    ("marvalis/connection/link.cpp", '#include "runtime/strings/cbstr.h"', None),
    ("marvalis/runtime/strings/cbstr.cpp", '#include "cbstr.h"', None),
    ("marvalis/runtime/com/boundary.cpp", '#include "kx/types.h"', None),
    ("marvalis/runtime/com/boundary.cpp", '#include "kx_generated_support.h"', None),
    # The transport's order and its named exceptions.
    ("ferrant/http/adv_http.cpp", '#include "transport/exchange.h"',
     "ferrant/http may not include ferrant/transport"),
    ("ferrant/http/adv_http.cpp", '#include "transport/cert_callbacks.h"', None),
    ("ferrant/http/cookies.h", '#include "transport/cookie_store.h"', None),
    ("ferrant/support/logger.cpp", '#include "http/adv_http.h"',
     "ferrant/support may not include ferrant/http"),
    ("ferrant/transport/exchange.cpp", '#include "api/link.h"',
     "ferrant/transport may not include ferrant/api"),
    ("ferrant/transport/exchange.cpp", '#include "http/adv_http.h"', None),
    # Between deliverables.
    ("platform/src/core/thing.cpp", '#include "../../../marvalis/runtime/strings/cbstr.h"',
     "platform may not include the deliverable marvalis"),
    ("brisquet/flat_api.cpp", '#include "../ferrant/api/link.h"',
     "brisquet may not include another deliverable, ferrant"),
    ("marvalis/connection/link.cpp", '#include "support/logger.h"',
     "marvalis may not include another deliverable, ferrant"),
    ("ferrant/support/logger.cpp", '#include "../../platform/src/core/private.h"',
     "platform's private"),
    ("platform/src/core/thing.cpp", '#include "private.h"', None),
    ("shared/units.cpp", '#include "kx/types.h"', None),
    # The shared client units are compiled into the flat API, the dialogs and the installer.
    ("brisquet/log/api_log.cpp", '#include "units.h"', None),
    ("lanthorn/main.cpp", '#include "units.h"', None),
    ("shared/units.cpp", '#include "flat_api.h"', "shared may not include another deliverable, brisquet"),
    ("marvalis/connection/link.cpp", '#include "../../shared/units.h"',
     "marvalis may not include another deliverable, shared"),
    # Tools and tests may include anything.
    ("tests/marvalis/module/load_test.cpp", '#include "../../../marvalis/module/module_entry.h"', None),
]


def write(root, rel, text=""):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run(root, *options):
    return subprocess.run([sys.executable, SCRIPT, root, *options], capture_output=True, text=True)


# Generated sources, in a build folder outside the tree: (file, include line, expected or None).
# A file belongs to the folder its idl part's name starts with.
GENERATED_CASES = [
    ("kx_marvalis_rows_generated/instances_rows_tree_classes.cpp", '#include "defects/bug.h"',
     "marvalis/instances may not include marvalis/defects"),
    ("kx_marvalis_rows_generated/instances_rows_tree_classes.h", '#include "framework/factory.h"', None),
    ("kx_marvalis_defects_generated/kx_marvalis_defects_factory_list.cpp", '#include "module/module_entry.h"',
     "marvalis/defects may not include marvalis/module"),
    ("kx_marvalis_defects_generated/kx_marvalis_defects_factory_list.cpp", '#include "defects/bug.h"', None),
    ("kx_marvalis_api_generated/runtime_hash_tables.cpp", '#include "connection/link.h"',
     "marvalis/runtime may not include marvalis/connection"),
    # Not from a part of the object model: a test's classes, the library's forward header.
    ("kx_test_classes_api_generated/pilot_classes.cpp", '#include "module/module_entry.h"', None),
    ("kx_marvalis_api_generated/KxAPIOLELib_fwd.h", '#include "module/module_entry.h"', None),
]


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for rel in BASE_FILES:
            write(self.root, rel)

    def tearDown(self):
        self.dir.cleanup()

    def test_generated_sources_keep_the_order_of_their_part_s_folder(self):
        with tempfile.TemporaryDirectory() as build:
            for generated, line, expected in GENERATED_CASES:
                with self.subTest(generated=generated, line=line):
                    write(build, generated, "// Generated. Do not edit.\n" + line + "\n")
                    result = run(self.root, "--generated", build)
                    os.remove(os.path.join(build, generated))
                    if expected is None:
                        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    else:
                        self.assertEqual(result.returncode, 1, result.stdout)
                        self.assertIn(f"{os.path.join(build, generated)}:2: {expected}", result.stdout)
            self.assertEqual(run(self.root, "--generated", os.path.join(build, "gone")).returncode, 2)

    def test_each_case_alone(self):
        for including, line, expected in CASES:
            with self.subTest(including=including, line=line):
                write(self.root, including, "// a file\n" + line + "\n")
                result = run(self.root)
                os.remove(os.path.join(self.root, including))
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    offences = [l for l in result.stdout.splitlines() if not l.startswith("allowed:")]
                    self.assertEqual(len(offences), 1, result.stdout)
                    self.assertTrue(offences[0].startswith(including + ":2: "), offences[0])
                    self.assertIn(expected, offences[0])

    def test_every_offence_of_a_tree_is_reported(self):
        planted = [(i, l) for i, l, e in CASES if e is not None]
        for index, (including, line) in enumerate(planted):
            write(self.root, including.replace(".", f"_{index}."), line + "\n")
        result = run(self.root)
        self.assertEqual(result.returncode, 1)
        offences = [l for l in result.stdout.splitlines() if not l.startswith("allowed:")]
        self.assertEqual(len(offences), len(planted), result.stdout)

    def test_names_the_exceptions_it_allows(self):
        result = run(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        allowed = [l for l in result.stdout.splitlines() if l.startswith("allowed:")]
        self.assertEqual(len(allowed), 2)
        self.assertIn("ferrant/http may include ferrant/transport/cert_callbacks.h", allowed[0])
        self.assertIn("ferrant/http may include ferrant/transport/cookie_store.h", allowed[1])


if __name__ == "__main__":
    unittest.main()
