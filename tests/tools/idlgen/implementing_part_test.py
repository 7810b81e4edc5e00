#!/usr/bin/env python3
"""Tests of the interfaces declared in C++ beside a library ([cxx_declared("header")]) and of the
implementing parts a class skeleton derives from for them (implemented_by(Part) on a coclass line):
what the library's output keeps of them (nothing), what the class description and the skeleton
get beside the parts of the library's own interfaces ([part] lines), and the mistakes refused."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")

sys.path.insert(0, os.path.dirname(GENERATOR))
import idlgen  # noqa: E402

HEAD = '[uuid(6F1D2C3B-4A59-4687-9E1F-2A3B4C5D6E7F), version(1.0)] library L {};'
# The factory level's interfaces, a C++-declared one and interfaces with and without members.
INTERFACES = """[part] library L {
  [dual, forwarded] interface IBugFactory : IDispatch { HRESULT N(); };
  [dual, forwarded] interface IBaseFactory3 : IDispatch { HRESULT G(); };
  [dual, forwarded] interface ISupportEntitySubtypes : IDispatch { HRESULT S(); };
  [dual, forwarded] interface ISupportCopyPaste4 : IDispatch { HRESULT P(); };
  [forwarded] interface _ISupportGetAncestors : IUnknown { HRESULT A(); };
  [forwarded] interface ISupportCopyPaste2 : IUnknown { HRESULT C(); };
  [forwarded] interface _IBaseFactory : IUnknown { HRESULT X(); };
  [forwarded] interface IBaseFactoryInternal2 : IUnknown { HRESULT Y(); };
  [forwarded] interface _ISupportGetChildrenLists : IUnknown { HRESULT Z(); };
  [forwarded] interface _IFactorySupportBatchLock : IUnknown { HRESULT W(); };
  [dual, forwarded] interface IBug : IDispatch { HRESULT B(); };
  [dual, forwarded] interface IBaseField2 : IDispatch { HRESULT F2(); };
  [dual, forwarded] interface IBaseField3 : IDispatch { HRESULT F3(); };
  [dual, forwarded] interface IBaseField4 : IDispatch { HRESULT F4(); };
  [forwarded] interface _IBaseField : IUnknown { HRESULT I(); };
  [forwarded] interface _IBaseFieldInternal : IUnknown { HRESULT I1(); };
  [forwarded] interface _IBaseFieldInternal2 : IUnknown { HRESULT I2(); };
  [uuid(213B9BBB-ED6D-4ADE-A610-0CE33115EEDD), cxx_declared("connection/factory_internal.h")]
  interface IBaseFactoryInternal;
  [dual] interface IMailable : IDispatch {};
  [dual] interface IMailable2 : IMailable {};
  interface IMarked : IUnknown {};
  [dual] interface IFull : IDispatch { HRESULT F(); };
  [dual] interface IFullDerived : IFull {};
};"""
ENTITY = """[noncreatable, on(SimpleKeyField), cxx_class("CBug"), data_class("CBugData"), cxx_header("bug.h")]
  coclass Bug { [default] interface IBug; };"""
FACTORY = """[noncreatable, on(SimpleKeyFactory), cxx_class("CBugFactory"), entity(Bug), cxx_header("bug.h")]
  coclass BugFactory {
    [default] interface IBugFactory;
    [implemented_by(FactoryInternalPart)] interface IBaseFactoryInternal;
    [late_bound, part] interface IMailable2;
    interface IMailable;
    [part] interface IMarked;
  };"""


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def generate(directory, classes):
    """The library (head and interfaces part) with `classes` as an extension part of coclasses."""
    files = [write(directory, n, t) for n, t in (("L.idl", HEAD), ("interfaces.idl", INTERFACES))]
    part = write(directory, "classes.idl", "[part] library L {\n" + classes + "\n};")
    out = os.path.join(directory, "out")
    args = [sys.executable, GENERATOR, *files, out, "--extend", part, "--classes", part]
    return subprocess.run(args, capture_output=True, text=True), out


def load(directory, body):
    """The coclasses of a single-file library holding the interfaces and `body`, by name."""
    text = "library M {\n" + INTERFACES.split("{", 1)[1].rsplit("}", 1)[0] + body + "\n};"
    lib = idlgen.Loader()(write(directory, "M.idl", text))
    return {c.name: c for c in lib.items if isinstance(c, idlgen.CoClass)}


class CxxDeclared(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def read(self, out, name):
        with open(os.path.join(out, name)) as f:
            return f.read()

    def test_the_library_output_holds_nothing_of_a_cxx_declared_interface(self):
        files = [write(self.dir.name, n, t) for n, t in (("L.idl", HEAD), ("interfaces.idl", INTERFACES))]
        out = os.path.join(self.dir.name, "lib")
        result = subprocess.run([sys.executable, GENERATOR, *files, out, "--forwarding"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        written = sorted(os.listdir(out))
        self.assertIn("L_fwd.h", written)
        for name in written:
            with self.subTest(file=name):
                self.assertNotIn("IBaseFactoryInternal;", self.read(out, name).replace("IBaseFactoryInternal2", ""))
                self.assertNotIn("factory_internal.h", self.read(out, name))
        self.assertIn("struct IMailable;", self.read(out, "L_fwd.h"))  # the library's own interfaces stay

    def test_a_class_lists_it_with_the_part_that_implements_it(self):
        result, out = generate(self.dir.name, ENTITY + FACTORY)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read(out, "classes.h")
        self.assertIn('#include "connection/factory_internal.h"', header)  # the interface's own header
        self.assertIn("KxMapEntry<IBaseFactoryInternal>, KxMapEntry<IMailable2>, KxMapVia<IMailable, IMailable2>, "
                      "KxMapEntry<IMarked>", header)
        self.assertIn("typedef KxLateBound<IMailable2> LateBound;", header)
        skeleton = self.read(out, "classes_classes.h")
        for line in ['#include "framework/factory_internal_part.h"', '#include "kx/dispatch/dispatch_impl.h"',
                     "class KxImplements_BugFactory : public CKxSimpleKeyFactory<CBug, CBugData, D, IBugFactory>, "
                     "public IDispatchImpl<IMailable2>, public IMarked, public KxFactoryInternalPart<D>, "
                     "public CComCoClass<D> {",
                     "class KxImplements_Bug : public CKxSimpleKeyField<D, CBugData, IBug>, public CComCoClass<D> {"]:
            self.assertIn(line, skeleton)
        # The parts implement the interfaces themselves: nothing is forwarded for them.
        self.assertNotIn("IMailable", self.read(out, "classes_classes.cpp"))
        self.assertNotIn("IBaseFactoryInternal>", self.read(out, "classes_classes.cpp"))

    def test_a_part_line_of_an_interface_declared_in_cxx_or_of_the_platform_derives_from_it(self):
        entity = ENTITY.replace("[default] interface IBug;",
                                "[default] interface IBug; [part] interface IBaseFactoryInternal; "
                                "[part] interface IConnectionPointContainer;")
        self.assertNotEqual(entity, ENTITY)
        result, out = generate(self.dir.name, entity + FACTORY)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        for line in ['#include "connection/factory_internal.h"', '#include "kx/com/ocidl.h"',
                     "class KxImplements_Bug : public CKxSimpleKeyField<D, CBugData, IBug>, "
                     "public IBaseFactoryInternal, public IConnectionPointContainer, public CComCoClass<D> {"]:
            self.assertIn(line, skeleton)
        self.assertIn("KxMapEntry<IBaseFactoryInternal>, KxMapEntry<IConnectionPointContainer>",
                      self.read(out, "classes.h"))
        # The class writes their members: nothing is forwarded for them.
        self.assertNotIn("IConnectionPointContainer", self.read(out, "classes_classes.cpp"))
        with self.assertRaises(idlgen.IdlError) as raised:
            load(self.dir.name, ENTITY.replace("[default] interface IBug;",
                                               "[default] interface IBug; [part] interface ISupportErrorInfo;"))
        self.assertIn("part 'ISupportErrorInfo' must be an interface of the library, one declared in C++ or "
                      "IConnectionPointContainer", str(raised.exception))

    def test_an_error_information_list_names_it_with_its_header(self):
        plain = FACTORY.replace("    [implemented_by(FactoryInternalPart)] interface IBaseFactoryInternal;\n", "")
        listed = plain.replace('cxx_header("bug.h")]',
                               'cxx_header("bug.h"), error_info_own(IBugFactory, IBaseFactoryInternal)]')
        self.assertNotEqual(listed, plain)
        result, out = generate(self.dir.name, ENTITY + listed)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read(out, "classes.h")
        self.assertIn('#include "connection/factory_internal.h"', header)
        self.assertIn("KxErrorInfoMode::kOwn, IBugFactory, IBaseFactoryInternal>", header)
        self.assertNotIn("KxMapEntry<IBaseFactoryInternal>", header)  # listed for errors, not answered

    def test_a_class_without_the_line_gets_neither_part_nor_header(self):
        plain = FACTORY.replace("    [implemented_by(FactoryInternalPart)] interface IBaseFactoryInternal;\n", "")
        result, out = generate(self.dir.name, ENTITY + plain)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("factory_internal", self.read(out, "classes.h") + self.read(out, "classes_classes.h"))
        self.assertNotIn("IBaseFactoryInternal>", self.read(out, "classes.h"))

    DECLARATIONS = [
        ('[uuid(213B9BBB-ED6D-4ADE-A610-0CE33115EEDD), cxx_declared("x.h")] interface IX : IUnknown {};',
         "is declared in C++: 'interface IX;' with no base or body"),
        ('[cxx_declared("x.h")] interface IX;', "needs its uuid(...)"),
        ('[uuid(213B9BBB-ED6D-4ADE-A610-0CE33115EEDD), dual, cxx_declared("x.h")] interface IX;',
         "'dual' is not an attribute of C++-declared 'IX'"),
        ('[uuid(213B9BBB-ED6D-4ADE-A610-0CE33115EEDD), cxx_declared(x)] interface IX;', "takes one quoted header"),
        ('[uuid(213B9BBB-ED6D-4ADE-A610-0CE33115EEDD), cxx_declared("x.h")] dispinterface DX;',
         "cannot be declared in C++"),
        ('[uuid(213B9BBB-ED6D-4ADE-A610-0CE33115EEDD), cxx_declared("x.h")] interface IMarked;', "declared twice"),
    ]

    def test_a_wrong_declaration_is_refused(self):
        for text, message in self.DECLARATIONS:
            with self.subTest(message=message):
                with self.assertRaises(idlgen.IdlError) as raised:
                    load(self.dir.name, text)
                self.assertIn(message, str(raised.exception))

    LINES = [
        ("[implemented_by(NoPart)] interface IBaseFactoryInternal;", "unknown implementing part 'NoPart'"),
        ("[implemented_by(FactoryInternalPart)] interface IMailable;", "FactoryInternalPart does not implement 'IMailable'"),
        ("[implemented_by(FactoryInternalPart), via(IMailable2)] interface IBaseFactoryInternal;", "one part"),
        ("[default, implemented_by(FactoryInternalPart)] interface IBaseFactoryInternal;", "no default interface"),
        ("[late_bound] interface IBaseFactoryInternal;", "must be a dual interface"),
    ]

    def test_a_wrong_line_is_refused(self):
        for line, message in self.LINES:
            with self.subTest(message=message):
                with self.assertRaises(idlgen.IdlError) as raised:
                    load(self.dir.name, ENTITY + FACTORY.replace("[default] interface IBugFactory;",
                                                                 "[default] interface IBugFactory; " + line))
                self.assertIn(message, str(raised.exception))

    def test_a_part_serves_the_levels_of_its_kind_and_classes_on_a_level_only(self):
        cases = [
            (ENTITY.replace("[default] interface IBug;", "[default] interface IBug; "
                            "[implemented_by(FactoryInternalPart)] interface IBaseFactoryInternal;"),
             "FactoryInternalPart is for a class on a factory level, not SimpleKeyField"),
            ("coclass Plain { [implemented_by(FactoryInternalPart)] interface IBaseFactoryInternal; };",
             "implemented_by(...) is for a class on a level: coclass 'Plain' has no on(...)"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(idlgen.IdlError) as raised:
                    load(self.dir.name, text)
                self.assertIn(message, str(raised.exception))
        # A class not on a level may list a C++-declared interface, with a part of its own.
        classes = load(self.dir.name, ENTITY + "coclass Plain { interface IBaseFactoryInternal; };")
        self.assertEqual(classes["Plain"].description.map, ["KxMapEntry<IBaseFactoryInternal>"])


if __name__ == "__main__":
    unittest.main()
