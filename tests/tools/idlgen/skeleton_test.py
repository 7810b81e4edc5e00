#!/usr/bin/env python3
"""Tests of the class skeletons the generator writes for coclasses on a level: the level's template
and arguments, the forwarding instantiations of the class, the extension parts that carry such
classes beside a library, and the mistakes it refuses."""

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

# What the entity and factory levels forward, split over two parts as the object model's are; the
# classes of an extension forward only what the library marks [forwarded].
HEAD = '[uuid(6F1D2C3B-4A59-4687-9E1F-2A3B4C5D6E7F), version(1.0)] library L {};'
ENTITIES = """[part] library L {
  [dual, forwarded] interface IBug : IDispatch { HRESULT B(); };
  [dual, forwarded] interface IBaseField2 : IDispatch { HRESULT F2(); };
  [dual, forwarded] interface IBaseField3 : IDispatch { HRESULT F3(); };
  [dual, forwarded] interface IBaseField4 : IDispatch { HRESULT F4(); };
  [forwarded] interface _IBaseField : IUnknown { HRESULT I(); };
  [forwarded] interface _IBaseFieldInternal : IUnknown { HRESULT I1(); };
  [forwarded] interface _IBaseFieldInternal2 : IUnknown { HRESULT I2(); };
};"""
FACTORIES = """[part] library L {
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
  [dual, forwarded] interface IMailableFactory : IDispatch { HRESULT M(); };
  [dual, forwarded] interface IVersionedEntitiesFactory : IDispatch { HRESULT V(); };
};"""
CLASSES = """[part] library L {
  [noncreatable, on(SimpleKeyField), cxx_class("app::CBug"), data_class("app::CBugData"), cxx_header("app/bug.h")]
  coclass Bug { [default] interface IBug; };
  [noncreatable, on(SimpleKeyFactory), cxx_class("CBugFactory"), entity(Bug), cxx_header("app/bug_factory.h")]
  coclass BugFactory { [default] interface IBugFactory; };
};"""


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def generate(directory, classes=CLASSES, options=("--extend", "--classes"), entities=ENTITIES, flags=()):
    """Runs the generator over the library with the classes part as an extension (`options` name
    it, `flags` follow alone); returns the result and the output folder."""
    files = [write(directory, n, t) for n, t in (("L.idl", HEAD), ("entities.idl", entities),
                                                  ("factories.idl", FACTORIES))]
    part = write(directory, "classes.idl", classes)
    out = os.path.join(directory, "out")
    args = [sys.executable, GENERATOR, *files, out]
    for option in options:
        args += [option, part]
    return subprocess.run(args + list(flags), capture_output=True, text=True), out


def skeletons(coclasses, directory):
    """The skeletons of a single-file library's coclasses, by name."""
    path = write(directory, "Lib.idl", "library L {\n" + ENTITIES.split("{", 1)[1].rsplit("}", 1)[0] +
                 FACTORIES.split("{", 1)[1].rsplit("}", 1)[0] + coclasses + "\n};")
    lib = idlgen.Loader()(path)
    return {c.name: c.skeleton for c in lib.items if isinstance(c, idlgen.CoClass)}


def skeleton_descriptions(coclasses, directory):
    body = ENTITIES.split("{", 1)[1].rsplit("}", 1)[0]
    lib = idlgen.Loader()(write(directory, "Maps.idl", "library M {\n" + body + coclasses + "\n};"))
    return {c.name: c.description for c in lib.items if isinstance(c, idlgen.CoClass)}


class Levels(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_each_level_gets_its_template_arguments_and_forwarding(self):
        s = skeletons("""
          [on(ChildField), cxx_class("a::CChild"), data_class("a::Data"), cxx_header("c.h")]
          coclass Child { [default] interface IBug; };
          [on(ExtensibleEntity), cxx_class("a::CExt"), cxx_header("e.h")] coclass Ext { interface IBug; };
          [on(SimpleKeyFactory), cxx_class("a::CF"), entity(Child), cxx_header("f.h")]
          coclass F { [default] interface IBugFactory; };
          [on(OwnedFactory), stub, cxx_class("a::CS"), entity(Child), data_class("a::Other"), cxx_header("s.h")]
          coclass S { [default] interface IBugFactory; };
          coclass Plain { interface IBug; };""", self.dir.name)
        self.assertEqual(s["Child"].template("D"), "CKxChildField<D, a::Data, IBug>")
        self.assertEqual(s["Ext"].template("D"), "ExtensibleEntityStub<D>")
        # A factory's entity and data class come from its entity's coclass unless it names its own.
        self.assertEqual(s["F"].template("D"), "CKxSimpleKeyFactory<a::CChild, a::Data, D, IBugFactory>")
        self.assertEqual(s["S"].template("D"),
                         "KxFactoryStubTemplate<CKxBaseOwnedFactory<a::CChild, a::Other, D, IBugFactory>>")
        self.assertIsNone(s["Plain"])
        # A class on a level lists its level's interfaces like any class, the default line too (late-bound
        # as the level registers it): the description keeps every line, the skeleton drops the level's.
        described = skeleton_descriptions('[on(SimpleKeyField), cxx_class("C"), data_class("D"), cxx_header("c.h")] '
                                          "coclass C { [late_bound] interface IBaseField2; "
                                          "[default, late_bound] interface IBug; interface _IBaseField; };",
                                          self.dir.name)["C"]
        self.assertEqual(described.default, "IBug")
        self.assertEqual(described.map, ["KxMapEntry<IBaseField2>", "KxMapEntry<IBug>", "KxMapEntry<_IBaseField>"])
        self.assertEqual(described.late_bound, ["IBaseField2", "IBug"])
        child = s["Child"].forwards()
        self.assertEqual(child[0], ("IBug", "IDispatchImpl<IBug>"))
        for entry in [("_IBaseFieldInternal2", "_IBaseFieldInternal2"), ("IOwnedInternal", "IOwnedInternal"),
                      ("ISysTreeNode2", "IDispatchImpl<ISysTreeNode2>")]:
            self.assertIn(entry, child)
        self.assertEqual(len(child), len(set(child)))
        self.assertEqual(s["F"].forwards()[0], ("IBugFactory", "IDispatchImpl<IBugFactory>"))
        self.assertIn(("_IFactorySupportBatchLock", "_IFactorySupportBatchLock"), s["S"].forwards())
        # The stub template forwards the mail and version members too; the levels below it do not.
        self.assertIn(("IMailableFactory", "IDispatchImpl<IMailableFactory>"), s["S"].forwards())
        self.assertIn(("IVersionedEntitiesFactory", "IDispatchImpl<IVersionedEntitiesFactory>"), s["S"].forwards())
        self.assertNotIn(("IMailableFactory", "IDispatchImpl<IMailableFactory>"), s["F"].forwards())

    def test_a_data_class_registered_by_type_code_is_named_by_data_name(self):
        s = skeletons("""
          [on(SimpleKeyField), cxx_class("a::CSeg"), data_name("CKxBaseSeg"), cxx_header("s.h")]
          coclass Seg { [default] interface IBug; };
          [on(SimpleKeyFactory), cxx_class("a::CSegFactory"), entity(Seg), cxx_header("f.h")]
          coclass SegFactory { [default] interface IBugFactory; };
          [on(TreeFactory), cxx_class("a::COwn"), entity(Seg), data_class("a::OwnData"), cxx_header("o.h")]
          coclass Own { [default] interface IBugFactory; };""", self.dir.name)
        registered = 'KxRegisteredEntityData<u"CKxBaseSeg">'
        self.assertEqual(s["Seg"].template("D"), f"CKxSimpleKeyField<D, {registered}, IBug>")
        self.assertTrue(s["Seg"].data_registered)
        # The factory takes its entity's registered data class, or names a class of its own.
        self.assertEqual(s["SegFactory"].template("D"), f"CKxSimpleKeyFactory<a::CSeg, {registered}, D, IBugFactory>")
        self.assertTrue(s["SegFactory"].data_registered)
        self.assertEqual(s["Own"].template("D"), "CKxBaseTreeFactory<a::CSeg, a::OwnData, D, IBugFactory>")
        self.assertFalse(s["Own"].data_registered)

    def test_an_entity_a_later_folder_builds_is_named_by_its_class(self):
        s = skeletons("""
          [on(BaseFactory), cxx_class("CHostFactory"), entity_class("CHost"), cxx_header("h.h")]
          coclass HostFactory { [default] interface IBugFactory; };
          [on(DependentFactory), cxx_class("CResultFactory"), entity_class("CResult"), data_name("CResultBase"),
           cxx_header("r.h")]
          coclass ResultFactory { [default] interface IBugFactory; };""", self.dir.name)
        self.assertEqual(s["HostFactory"].template("D"), "CKxBaseFactory<CHost, D, IBugFactory>")
        self.assertEqual(s["ResultFactory"].template("D"),
                         'CKxBaseDependentFactory<CResult, KxRegisteredEntityData<u"CResultBase">, D, IBugFactory>')

    MISTAKES = [
        ('[on(Field), cxx_class("C"), cxx_header("c.h")]', "unknown level 'Field'"),
        ('[on(SimpleKeyField), data_class("D"), cxx_header("c.h")]', "needs cxx_class"),
        ('[on(SimpleKeyField), cxx_class("C"), data_class("D")]', "needs cxx_header"),
        ('[on(SimpleKeyField), cxx_class("C"), cxx_header("c.h")]', "needs data_class"),
        ('[on(SimpleKeyFactory), cxx_class("C"), cxx_header("c.h")]', "needs entity(...)"),
        ('[on(SimpleKeyFactory), cxx_class("C"), cxx_header("c.h"), entity(Nothing)]', "entity(Nothing) names no"),
        ('[on(BaseFactory), cxx_class("C"), cxx_header("c.h"), entity(Nothing), entity_class("E")]',
         "names its entity once"),
        ('[on(SimpleKeyFactory), cxx_class("C"), cxx_header("c.h"), entity_class("E")]', "needs data_class"),
        ('[on(SimpleKeyField), cxx_class("C"), data_class("D"), cxx_header("c.h"), entity_class("E")]',
         "entity_class(...) is for a factory level"),
        ('[on(ExtensibleEntity), cxx_class("C"), cxx_header("c.h"), data_class("D")]', "takes no data_class"),
        ('[on(SimpleKeyField), stub, cxx_class("C"), data_class("D"), cxx_header("c.h")]', "stub is for a factory"),
        ('[cxx_class("C")]', "has no on(...)"),
        ('[on(SimpleKeyField), cxx_class("C"), data_class("D"), data_name("E"), cxx_header("c.h")]',
         "names its data class once"),
        ('[on(SimpleKeyField), cxx_class("C"), data_name("ns::D"), cxx_header("c.h")]', "is the data class's plain name"),
        ('[on(ExtensibleEntity), cxx_class("C"), cxx_header("c.h"), data_name("D")]', "takes no data_name"),
        ('[on("SimpleKeyField"), cxx_class("C"), cxx_header("c.h")]', "takes one name"),
        ('[on(SimpleKeyField), shared(MailEx), cxx_class("C"), data_class("D"), cxx_header("c.h")]',
         "shared(...) is for a factory level"),
        ('[on(BaseFactory), shared(Mail), cxx_class("C"), entity_class("E"), cxx_header("c.h")]',
         "shared(...) names members of"),
        ('[on(BaseFactory), shared, cxx_class("C"), entity_class("E"), cxx_header("c.h")]', "shared(...) names"),
    ]

    def test_unknown_levels_and_missing_attributes_are_refused(self):
        for attrs, message in self.MISTAKES:
            with self.subTest(message=message):
                with self.assertRaises(idlgen.IdlError) as raised:
                    skeletons(attrs + " coclass C { [default] interface IBugFactory; };", self.dir.name)
                self.assertIn(message, str(raised.exception))
        with self.assertRaises(idlgen.IdlError) as raised:
            skeletons('[on(SimpleKeyField), cxx_class("C"), data_class("D"), cxx_header("c.h")] '
                      "coclass C { interface IBug; };", self.dir.name)
        self.assertIn("needs a [default] interface", str(raised.exception))


class Output(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def read(self, out, name):
        with open(os.path.join(out, name)) as f:
            return f.read()

    def test_an_extension_writes_its_header_skeletons_and_forwarding_instantiations_only(self):
        result, out = generate(self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["classes.h", "classes_classes.cpp", "classes_classes.h"])
        header = self.read(out, "classes.h")
        self.assertIn('#include "L_fwd.h"', header)
        self.assertIn("inline constexpr CLSID CLSID_Bug = ", header)  # not in the library's forward header
        self.assertIn("struct KxClass_BugFactory {", header)
        skeleton = self.read(out, "classes_classes.h")
        for line in ['#include "classes.h"', '#include "framework/entity_com_levels.h"',
                     '#include "framework/factory_com_levels.h"', '#include "kx/com/coclass_skeleton.h"',
                     "namespace app { class CBug; }", "namespace app { class CBugData; }", "class CBugFactory;",
                     "class KxImplements_Bug : public CKxSimpleKeyField<D, app::CBugData, IBug>, public CComCoClass<D> {",
                     "  KX_COCLASS_SKELETON(KxImplements_Bug, D, Bug, CKxSimpleKeyField<D, app::CBugData, IBug>)",
                     "  using CKxSimpleKeyField<D, app::CBugData, IBug>::CKxSimpleKeyField;",
                     "class KxImplements_BugFactory : public CKxSimpleKeyFactory<app::CBug, app::CBugData, D, "
                     "IBugFactory>, public CComCoClass<D> {"]:
            self.assertIn(line, skeleton)
        sources = self.read(out, "classes_classes.cpp")
        for line in ['#include "app/bug.h"', '#include "app/bug_factory.h"', '#include "entities_forward.inl"',
                     '#include "factories_forward.inl"',
                     "template class KxForward<IBug, app::CBug, IDispatchImpl<IBug>>;",
                     "template class KxForward<_IBaseFieldInternal2, app::CBug, _IBaseFieldInternal2>;",
                     "template class KxForward<IBugFactory, CBugFactory, IDispatchImpl<IBugFactory>>;",
                     "template class KxForward<_IFactorySupportBatchLock, CBugFactory, _IFactorySupportBatchLock>;"]:
            self.assertIn(line, sources)
        self.assertEqual(sources.count("template class KxForward<"), 7 + 10)

    def test_a_declared_entity_of_a_keyed_factory_gets_an_item_step_that_names_it(self):
        # A keyed level would make the entity: its skeleton header says instead that it is not
        # available, once per entity and data class; a root-level factory makes none.
        classes = """[part] library L {
  [noncreatable, on(DependentFactory), stub, cxx_class("CFirstStub"), entity_class("app::CStubEntity"),
   data_name("CStubData"), cxx_header("app/stubs.h")]
  coclass FirstStub { [default] interface IBugFactory; };
  [noncreatable, on(DependentFactory), stub, cxx_class("CSecondStub"), entity_class("app::CStubEntity"),
   data_name("CStubData"), cxx_header("app/stubs.h")]
  coclass SecondStub { [default] interface IBugFactory; };
  [noncreatable, on(BaseFactory), cxx_class("CHostFactory"), entity_class("CHost"), cxx_header("app/host.h")]
  coclass HostFactory { [default] interface IBugFactory; };
};"""
        result, out = generate(self.dir.name, classes)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn('#include "framework/declared_entity.h"', skeleton)
        self.assertIn("namespace app { class CStubEntity; }", skeleton)
        specialization = ('inline HRESULT KxCreateEntity<app::CStubEntity, KxRegisteredEntityData<u"CStubData">>'
                          "(const CObjectTypeInfo* type, const CRemApiLinkXPtr&,")
        self.assertEqual(skeleton.count(specialization), 1)
        self.assertIn('  return KxDeclaredEntityNotAvailable<KxRegisteredEntityData<u"CStubData">>(type, '
                      'u"app::CStubEntity");', skeleton)
        self.assertNotIn("KxCreateEntity<CHost", skeleton)

        result, out = generate(self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("declared_entity.h", self.read(out, "classes_classes.h"), "a built entity needs none")

    def test_a_part_line_adds_the_part_the_level_has_none_for(self):
        # A forwarded dual with members is forwarded to the class's part; a dual or plain interface
        # without a forwarding template is the class's to answer.
        entities = ENTITIES.rsplit("}", 1)[0] + """
  [dual, forwarded] interface IMail : IDispatch { HRESULT M(); };
  [dual] interface IEmpty : IDispatch {};
  [dual] interface IVersioned : IDispatch { HRESULT V(); };
  interface IPlain : IUnknown {};
};"""
        classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                  "coclass Bug { [default] interface IBug; [late_bound, part] interface IMail; "
                                  "[late_bound, part] interface IEmpty; [part] interface IVersioned; "
                                  "[part] interface IPlain; interface IBaseField2; };")
        result, out = generate(self.dir.name, classes, entities=entities)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn("class KxImplements_Bug : public CKxSimpleKeyField<D, app::CBugData, IBug>, "
                      "public KxForward<IMail, D, IDispatchImpl<IMail>>, public IDispatchImpl<IEmpty>, "
                      "public IDispatchImpl<IVersioned>, public IPlain, public CComCoClass<D> {", skeleton)
        for header in ['#include "entities.h"', '#include "entities_forward.h"', '#include "kx/dispatch/dispatch_impl.h"']:
            self.assertIn(header, skeleton)
        self.assertIn("class KxImplements_BugFactory : public CKxSimpleKeyFactory<app::CBug, app::CBugData, D, "
                      "IBugFactory>, public CComCoClass<D> {", skeleton, "a class without part lines is unchanged")
        sources = self.read(out, "classes_classes.cpp")
        self.assertIn("template class KxForward<IMail, app::CBug, IDispatchImpl<IMail>>;", sources)
        self.assertEqual(sources.count("template class KxForward<"), 7 + 10 + 1)
        header = self.read(out, "classes.h")
        self.assertIn("KxLateBound<IMail, IEmpty>", header)

    def test_an_aggregated_line_adds_the_part_holding_the_inner_object(self):
        entities = ENTITIES.rsplit("}", 1)[0] + """
  interface IInner : IUnknown {};
  interface IOther : IUnknown {};
};"""
        classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                  "coclass Bug { [default] interface IBug; interface IBaseField2; "
                                  "[aggregated(CInnerPart)] interface IInner; "
                                  "[aggregated(CInnerPart)] interface IOther; };")
        result, out = generate(self.dir.name, classes, entities=entities)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        # One base for the part, however many lines it answers.
        self.assertIn("class KxImplements_Bug : public CKxSimpleKeyField<D, app::CBugData, IBug>, "
                      "public CInnerPart, public CComCoClass<D> {", skeleton)
        self.assertIn("KxMapAggregate<IInner, CInnerPart>", self.read(out, "classes.h"))
        self.assertIn("class KxImplements_BugFactory : public CKxSimpleKeyFactory<app::CBug, app::CBugData, D, "
                      "IBugFactory>, public CComCoClass<D> {", skeleton)

    def test_a_part_line_is_refused_where_it_cannot_be_a_part(self):
        cases = [
            ('coclass Bug { [default] interface IBug; [part, refused] interface IBaseField2; };',
             "part 'IBaseField2' is answered by its own part, not refused"),
            ('coclass Bug { [default] interface IBug; [part(x)] interface IBaseField2; };', "'part' takes no arguments"),
        ]
        for body, message in cases:
            with self.subTest(message=message):
                result, _ = generate(self.dir.name, CLASSES.replace("coclass Bug { [default] interface IBug; };", body))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
        with self.assertRaises(idlgen.IdlError) as raised:
            skeletons("coclass Plain { [part] interface IBug; };", self.dir.name)
        self.assertIn("part 'IBug' is for a class on a level", str(raised.exception))

    def test_a_blind_line_makes_its_part_a_base_and_the_skeleton_keeps_its_identity(self):
        entities = ENTITIES.rsplit("}", 1)[0] + """
  interface IInner : IUnknown {};
};"""
        cases = [
            # (lines of Bug besides its default, its map, the skeleton's bases after the level)
            ("[blind(CExtensionsPart)] interface IUnknown; interface IBaseField2;",
             ["KxMapVia<IUnknown, IBug>", "KxMapEntry<IBug>", "KxMapBlind<CExtensionsPart>", "KxMapEntry<IBaseField2>"],
             "public CExtensionsPart, "),
            ("interface IBaseField2; [aggregated(CInnerPart)] interface IInner; "
             "[blind(CInnerPart)] interface IUnknown;",
             ["KxMapVia<IUnknown, IBug>", "KxMapEntry<IBug>", "KxMapEntry<IBaseField2>",
              "KxMapAggregate<IInner, CInnerPart>", "KxMapBlind<CInnerPart>"],
             "public CInnerPart, "),
        ]
        for lines, entries, bases in cases:
            with self.subTest(lines=lines):
                classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                          "coclass Bug { [default] interface IBug; " + lines + " };")
                result, out = generate(self.dir.name, classes, entities=entities)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"typedef KxMapEntries<{', '.join(entries)}> Map;", self.read(out, "classes.h"))
                self.assertIn("class KxImplements_Bug : public CKxSimpleKeyField<D, app::CBugData, IBug>, "
                              f"{bases}public CComCoClass<D> {{", self.read(out, "classes_classes.h"))

    def test_an_extension_names_a_list_of_lines_of_the_library(self):
        entities = ENTITIES.rsplit("}", 1)[0] + """
  lines BugLevel { [late_bound] interface IBaseField2; interface _IBaseField; };
};"""
        classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                  "coclass Bug { [default, late_bound] interface IBug; lines BugLevel; "
                                  "interface _IBaseFieldInternal; };")
        result, out = generate(self.dir.name, classes, entities=entities)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read(out, "classes.h")
        self.assertIn("typedef KxMapEntries<KxMapEntry<IBug>, KxMapEntry<IBaseField2>, KxMapEntry<_IBaseField>, "
                      "KxMapEntry<_IBaseFieldInternal>> Map;", header)
        self.assertIn("typedef KxLateBound<IBug, IBaseField2> LateBound;", header)
        # The same lines written out in the coclass give the same description.
        plain_dir = os.path.join(self.dir.name, "plain")
        os.makedirs(plain_dir)
        plain, plain_out = generate(plain_dir, classes.replace(
            "lines BugLevel;", "[late_bound] interface IBaseField2; interface _IBaseField;"))
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertEqual(self.read(plain_out, "classes.h"), header)

    def test_the_library_s_own_classes_name_their_level_s_list_of_lines(self):
        entities = ENTITIES.rsplit("}", 1)[0] + """
  lines SimpleKeyFieldLevel { [late_bound] interface IBaseField2; interface _IBaseField; };
  lines OwnedFieldLevel { lines SimpleKeyFieldLevel; };
};"""
        factory = "coclass BugFactory { [default] interface IBugFactory; };"
        cases = [  # (the entity's lines, own classes, the error or None)
            ("lines SimpleKeyFieldLevel;", True, None),
            ("[late_bound] interface IBaseField2; interface _IBaseField;", True,
             "classes.idl:3: error: coclass 'Bug' on level SimpleKeyField lists its level's lines as one list: "
             "'lines SimpleKeyFieldLevel;'"),
            ("lines OwnedFieldLevel;", True, "'lines SimpleKeyFieldLevel;'"),
            ("[late_bound] interface IBaseField2; interface _IBaseField;", False, None),
        ]
        for n, (lines, own, error) in enumerate(cases):
            with self.subTest(lines=lines, own=own):
                classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                          f"coclass Bug {{ [default, late_bound] interface IBug; {lines} }};")
                # The factory is no row of the library here: only the entity's lines are in question.
                classes = classes.replace(factory, "").replace(
                    '[noncreatable, on(SimpleKeyFactory), cxx_class("CBugFactory"), entity(Bug), '
                    'cxx_header("app/bug_factory.h")]', "")
                directory = os.path.join(self.dir.name, str(n))
                os.makedirs(directory)
                flags = ("--own-classes",) if own else ()
                result, _ = generate(directory, classes, entities=entities, flags=flags)
                if error is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(error, result.stderr)

    def test_an_own_class_on_no_level_names_no_list_of_lines(self):
        entities = ENTITIES.rsplit("}", 1)[0] + """
  lines SimpleKeyFieldLevel { [late_bound] interface IBaseField2; interface _IBaseField; };
};"""
        classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                  "coclass Bug { [default, late_bound] interface IBug; lines SimpleKeyFieldLevel; };")
        classes = classes.replace("coclass BugFactory { [default] interface IBugFactory; };", "").replace(
            '[noncreatable, on(SimpleKeyFactory), cxx_class("CBugFactory"), entity(Bug), '
            'cxx_header("app/bug_factory.h")]',
            '[noncreatable, cxx_class("app::CNote"), cxx_header("app/note.h")] '
            'coclass Note { [default, late_bound] interface IBugFactory; interface IDispatch; };')
        result, out = generate(self.dir.name, classes, entities=entities, flags=("--own-classes",))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("class KxImplements_Note", self.read(out, "classes_classes.h"))

    def test_a_registered_data_class_is_included_and_never_declared(self):
        registered = CLASSES.replace('data_class("app::CBugData")', 'data_name("CBugData")')
        result, out = generate(self.dir.name, registered)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn('#include "framework/entity_data_creators.h"', skeleton)
        self.assertIn('class KxImplements_Bug : public CKxSimpleKeyField<D, KxRegisteredEntityData<u"CBugData">, IBug>',
                      skeleton)
        self.assertNotIn("CBugData; }", skeleton)
        self.assertNotIn("class CBugData;", skeleton)
        # Classes that name their data class include nothing more.
        result, out = generate(self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("entity_data_creators.h", self.read(out, "classes_classes.h"))

    def test_a_data_class_of_a_level_template_declares_the_classes_among_its_arguments(self):
        cases = [
            # (data class, declared, not declared)
            ("ExtensibleEntityBase<app::CBugData>", ["namespace app { class CBugData; }"],
             ["class ExtensibleEntityBase", "namespace ExtensibleEntityBase"]),
            ("Pair<app::CBugData, Inner<CKeyData, 3>>", ["namespace app { class CBugData; }", "class CKeyData;"],
             ["class Pair", "class Inner", "class 3;"]),
            ("Flagged<app::CBugData, true>", ["namespace app { class CBugData; }"], ["class true;"]),
        ]
        for data, declared, absent in cases:
            with self.subTest(data=data):
                result, out = generate(self.dir.name, CLASSES.replace('data_class("app::CBugData")',
                                                                      f'data_class("{data}")'))
                self.assertEqual(result.returncode, 0, result.stderr)
                skeleton = self.read(out, "classes_classes.h")
                self.assertIn(f"class KxImplements_Bug : public CKxSimpleKeyField<D, {data}, IBug>", skeleton)
                # The factory takes its entity's data class as it is.
                self.assertIn(f"CKxSimpleKeyFactory<app::CBug, {data}, D, IBugFactory>", skeleton)
                for line in declared:
                    self.assertEqual(skeleton.count(line), 1, line)
                for text in absent:
                    self.assertNotIn(text, skeleton)

    def test_a_single_description_writes_its_skeletons_beside_its_header(self):
        text = ENTITIES.replace("[part] library L {", "library L {").replace(
            "};\n};", "};\n" + CLASSES.split("{", 1)[1].split("coclass Bug {")[0] + "coclass Bug { [default] interface IBug; };\n};")
        path = write(self.dir.name, "Lib.idl", text)
        out = os.path.join(self.dir.name, "single")
        result = subprocess.run([sys.executable, GENERATOR, path, out, "--forwarding", "--classes", path],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Lib_classes.h", os.listdir(out))
        sources = self.read(out, "Lib_classes.cpp")
        self.assertIn('#include "Lib_forward.inl"', sources)
        self.assertIn("template class KxForward<IBug, app::CBug, IDispatchImpl<IBug>>;", sources)
        self.assertIn("inline constexpr CLSID CLSID_Bug = ", self.read(out, "Lib.h"))

    def test_an_extension_declares_coclasses_only_and_a_leveled_class_needs_its_skeletons(self):
        cases = [
            (CLASSES.replace("library L {", "library L { interface IMore : IUnknown { HRESULT M(); };"),
             ("--extend", "--classes"), "declares coclasses only, not 'IMore'"),
            (CLASSES, ("--extend",), "generated with --classes"),
            (CLASSES.replace("[part] ", ""), ("--extend", "--classes"), "a second head"),
            ('[part] library L { coclass Plain { interface IBug; }; };', ("--extend", "--classes"),
             "without a coclass on a level"),
        ]
        for text, options, message in cases:
            with self.subTest(message=message):
                result, _ = generate(self.dir.name, text, options)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, "one short line, no traceback")

    def test_parts_are_bases_of_the_skeleton_after_its_level_and_it_keeps_its_identity(self):
        markers = """[part] library L {
  [dual] interface IMailable : IDispatch {};
  interface IMarker : IUnknown {};
};"""
        classes = CLASSES.replace("coclass BugFactory { [default] interface IBugFactory; };",
                                  "coclass BugFactory { [late_bound, part] interface IMailable; "
                                  "[default] interface IBugFactory; [part] interface IMarker; };")
        files = [write(self.dir.name, n, t) for n, t in (("L.idl", HEAD), ("entities.idl", ENTITIES),
                                                          ("factories.idl", FACTORIES), ("markers.idl", markers))]
        part = write(self.dir.name, "classes.idl", classes)
        out = os.path.join(self.dir.name, "out")
        result = subprocess.run([sys.executable, GENERATOR, *files, out, "--extend", part, "--classes", part],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn('#include "markers.h"', skeleton)
        self.assertIn("class KxImplements_BugFactory : public CKxSimpleKeyFactory<app::CBug, app::CBugData, D, "
                      "IBugFactory>, public IDispatchImpl<IMailable>, public IMarker, public CComCoClass<D> {", skeleton)
        self.assertIn("class KxImplements_Bug : public CKxSimpleKeyField<D, app::CBugData, IBug>, public CComCoClass<D> {",
                      skeleton)
        # The map starts with the identity of the default interface's part, not with an own part.
        with open(os.path.join(out, "classes.h")) as f:
            self.assertIn("typedef KxMapEntries<KxMapVia<IUnknown, IBugFactory>, KxMapEntry<IMailable>, ", f.read())
        # The parts need no forwarding: they bring no members.
        self.assertNotIn("IMailable", self.read(out, "classes_classes.cpp"))

    def test_a_skeleton_that_refuses_an_entry_starts_its_map_with_its_identity(self):
        described = skeleton_descriptions(
            '[on(SimpleKeyField), cxx_class("C"), data_class("D"), cxx_header("c.h")] '
            "coclass C { [default, late_bound] interface IBug; [refused] interface _IBaseFieldInternal; };"
            '[on(SimpleKeyField), cxx_class("E"), data_class("D"), cxx_header("e.h")] '
            "coclass E { [default, late_bound] interface IBug; interface _IBaseFieldInternal; };", self.dir.name)
        self.assertEqual(described["C"].map, ["KxMapVia<IUnknown, IBug>", "KxMapEntry<IBug>",
                                              "KxMapRefused<_IBaseFieldInternal>"])
        self.assertEqual(described["E"].map, ["KxMapEntry<IBug>", "KxMapEntry<_IBaseFieldInternal>"])

    def test_a_factory_whose_default_is_ibasefactory_takes_its_identity_from_that_part(self):
        # The factory levels derive from IBaseFactory twice: through the default interface's part
        # and through IBaseFactory3's.
        described = skeleton_descriptions(
            "[dual] interface IBaseFactory : IDispatch { HRESULT N(); };"
            "[dual] interface IMailable : IDispatch { HRESULT M(); };"
            '[on(BaseFactory), cxx_class("C"), entity_class("E"), cxx_header("c.h")] '
            "coclass C { [default, late_bound] interface IBaseFactory; [part] interface IMailable; };"
            '[on(BaseFactory), cxx_class("F"), entity_class("E"), cxx_header("f.h")] '
            "coclass F { [default, late_bound] interface IBug; [part] interface IMailable; };", self.dir.name)
        self.assertEqual(described["C"].map[0], "KxMapVia<IUnknown, IDispatchImpl<IBaseFactory>>")
        self.assertEqual(described["F"].map[0], "KxMapVia<IUnknown, IBug>")

    def test_a_further_class_on_the_same_coclass_is_declared_and_gets_the_forwarding_instantiations(self):
        classes = CLASSES.replace('cxx_class("CBugFactory"), entity(Bug)',
                                  'cxx_class("CBugFactory"), also_class("COtherBugFactory"), entity(Bug)')
        result, out = generate(self.dir.name, classes)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("class COtherBugFactory;", self.read(out, "classes_classes.h"))
        sources = self.read(out, "classes_classes.cpp")
        self.assertIn("template class KxForward<IBugFactory, CBugFactory, IDispatchImpl<IBugFactory>>;", sources)
        self.assertIn("template class KxForward<IBugFactory, COtherBugFactory, IDispatchImpl<IBugFactory>>;", sources)
        self.assertIn("template class KxForward<_IFactorySupportBatchLock, COtherBugFactory, "
                      "_IFactorySupportBatchLock>;", sources)

    def test_the_shared_members_a_factory_names_are_stated_by_its_skeleton(self):
        classes = CLASSES.replace('cxx_class("CBugFactory"), entity(Bug)',
                                  'shared(MailEx, CheckOutEntities), cxx_class("CBugFactory"), entity(Bug)')
        result, out = generate(self.dir.name, classes)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read(out, "classes_classes.h")
        self.assertIn("static constexpr unsigned kSharedFactoryMembers = KxSharedFactoryMembers::kMailEx | "
                      "KxSharedFactoryMembers::kCheckOutEntities;", header)
        self.assertEqual(header.count("kSharedFactoryMembers"), 1)

    def test_an_idispatch_through_a_dual_part_is_a_blind_part_ahead_of_the_level(self):
        classes = CLASSES.replace("coclass Bug { [default] interface IBug; };",
                                  "coclass Bug { [default] interface IBug; [via_impl(IBug)] interface IDispatch; };")
        result, out = generate(self.dir.name, classes)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read(out, "classes.h")
        self.assertIn("template <class I> class KxDispatchPart;", header)
        self.assertIn("typedef KxMapEntries<KxMapVia<IUnknown, IBug>, KxMapEntry<IBug>, KxMapBlind<KxDispatchPart<IBug>>, "
                      "KxMapVia<IDispatch, IDispatchImpl<IBug>>> Map;", header)
        skeleton = self.read(out, "classes_classes.h")
        self.assertIn('#include "kx/dispatch/dispatch_part.h"', skeleton)
        self.assertIn("class KxImplements_Bug : public CKxSimpleKeyField<D, app::CBugData, IBug>, "
                      "public KxDispatchPart<IBug>, public CComCoClass<D> {", skeleton)
        # Without the line nothing of it is written.
        result, out = generate(self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("KxDispatchPart", self.read(out, "classes.h") + self.read(out, "classes_classes.h"))


if __name__ == "__main__":
    unittest.main()
