#!/usr/bin/env python3
"""Tests of the layer order of generated code: a part of the object model whose coclass names the
header of a higher folder stops the generator, naming the coclass's line; its own folder's and
lower folders' headers, and headers outside the object model's folders, pass."""

import os
import tempfile
import unittest

from generator_run import read, run_generator, write

HEAD = '[uuid(6F1D2C3B-4A59-4687-9E1F-2A3B4C5D6E7F), version(1.0)] library L {};'
INTERFACES = """[part] library L {
  [dual] interface IThing : IDispatch { HRESULT A(); };
};"""
# A creatable coclass with an object-map row: its header is included by the generated object map.
ROW = """[part] library L {
  [progid("V.Thing.1"), object_map(1), cxx_class("CThing"),
   cxx_header("{header}")]
  coclass Thing {{ [default] interface IThing; }};
}};"""


class LayerOrder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def generate(self, part, header, n):
        """Runs the generator over a library whose last part, named `part`, names `header`."""
        directory = os.path.join(self.dir.name, str(n))
        os.makedirs(directory)
        files = [write(directory, "L.idl", HEAD), write(directory, "runtime_things.idl", INTERFACES),
                 write(directory, part, ROW.replace("{header}", header).replace("{{", "{").replace("}}", "}"))]
        out = os.path.join(directory, "out")
        return run_generator(*files, out, "--object-map", "Thing::Map", "things_map"), out

    def test_a_part_names_headers_of_its_folder_or_below(self):
        cases = [  # (part, header, the error or None)
            ("instances_rows.idl", "instances/thing.h", None),
            ("instances_rows.idl", "framework/thing.h", None),
            ("instances_rows.idl", "runtime/thing.h", None),
            ("instances_rows.idl", "thing_double.h", None),
            ("things.idl", "testplan/thing.h", None),
            ("instances_rows.idl", "testplan/thing.h",
             "instances_rows.idl:4: error: coclass 'Thing' names cxx_header(\"testplan/thing.h\"): marvalis/instances "
             "may not include marvalis/testplan (a higher layer)"),
            ("runtime_rows.idl", "connection/thing.h", "marvalis/runtime may not include marvalis/connection"),
            ("defects_rows.idl", "module/thing.h", "marvalis/defects may not include marvalis/module"),
        ]
        for n, (part, header, error) in enumerate(cases):
            with self.subTest(part=part, header=header):
                result, out = self.generate(part, header, n)
                if error is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn(f'#include "{header}"', read(os.path.join(out, "things_map.cpp")))
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(error, result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(out, "things_map.cpp")), "nothing is written")


if __name__ == "__main__":
    unittest.main()
