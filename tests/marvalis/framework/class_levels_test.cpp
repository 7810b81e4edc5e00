// One class on each entity and factory level, made from its coclass's skeleton: each builds with
// the forwarding instantiations the generator's level table gives, is its coclass's class, and
// answers what its level adds and not what the levels above it add.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "class_levels.h"
#include "support/marvalis/class_conformance.h"

namespace {

// Checks the level classes in two ways. The first test walks a table in which each case pairs a
// way to make an object with interfaces it must answer and interfaces it must refuse, and probes
// them through QueryInterface. The second takes the child entity and the plain factory and checks
// the order of their late-bound parts, where names resolve and which interfaces report error info.
// CreateInstance leaves a new object's count at zero, so the CComPtr returned by MakeLevelObject
// holds the first reference; a failed creation gives null, which the test must check before
// probing.
template <class T>
CComPtr<IUnknown> MakeLevelObject() {
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
  return CComPtr<IUnknown>(made->GetUnknown());
}

template <class T>
bool IsOwnCoclass(const CLSID& clsid) {
  // The id is held in two places, the class's own GetObjectCLSID and its KxDescription, and a
  // mismatch in either makes the answer false.
  return T::GetObjectCLSID() == clsid && T::KxDescription::Clsid() == clsid;
}

HRESULT AskLevelObject(IUnknown* object, REFIID iid) {
  CComPtr<IUnknown> answer;
  // A successful query adds a reference, which the CComPtr releases on return, so a probe leaves
  // the object's count as it was. Holding the result as IUnknown suits whichever iid was asked,
  // since every COM interface begins with it.
  return object->QueryInterface(iid, reinterpret_cast<void**>(&answer));
}

struct LevelCase {
  const char* name;
  // Called inside the test loop rather than while the table is built, so a failed creation is
  // reported under its own level's name.
  std::function<CComPtr<IUnknown>()> make;
  // Worked out when the table is built, because the class type is no longer known once it is
  // hidden behind make.
  bool ownCoclass;
  std::vector<IID> answered;
  std::vector<IID> refused;
};

// The refused interfaces mark the borders between levels. The owned entity refuses ISysTreeNode2,
// which the child entity answers, and the root factory refuses IBaseFactoryEx, which the plain
// factory answers. The stub factory stands apart: it answers IVersionedEntitiesFactory, refused by
// the factories from the plain one to the tree one, but lacks IBaseFactoryEx.
std::vector<LevelCase> LevelCases() {
  using namespace kxtest;
  const IID owned = KxIidOf<IOwnedInternal>(), tree = KxIidOf<ISysTreeNode2>(), mail = KxIidOf<IMailableEntity>();
  const IID field = KxIidOf<IBaseFieldExMail>(), field4 = KxIidOf<IBaseField4>();
  const IID internal = KxIidOf<_IBaseFieldInternal>(), internal2 = KxIidOf<_IBaseFieldInternal2>();
  const IID root = KxIidOf<IBaseFactory>(), ex = KxIidOf<IBaseFactoryEx>(), copy = KxIidOf<ISupportCopyPaste4>();
  const IID versioned = KxIidOf<IVersionedEntitiesFactory>(), errors = KxIidOf<ISupportErrorInfo>();
  return {
      {"owned", MakeLevelObject<CLevelOwned>, IsOwnCoclass<CLevelOwned>(CLSID_LevelOwned), {field, owned}, {tree}},
      {"dependent", MakeLevelObject<CLevelDependent>, IsOwnCoclass<CLevelDependent>(CLSID_LevelDependent),
       {field, owned}, {tree}},
      {"child", MakeLevelObject<CLevelChild>, IsOwnCoclass<CLevelChild>(CLSID_LevelChild), {field, owned, tree},
       {mail}},
      {"tree", MakeLevelObject<CLevelTree>, IsOwnCoclass<CLevelTree>(CLSID_LevelTree), {field, owned, tree}, {mail}},
      {"asset repository", MakeLevelObject<CLevelERI>, IsOwnCoclass<CLevelERI>(CLSID_LevelERI), {field, field4},
       {internal, owned}},
      {"extensible", MakeLevelObject<CLevelExtensible>, IsOwnCoclass<CLevelExtensible>(CLSID_LevelExtensible),
       {mail, field4, internal2}, {owned, internal}},
      {"root factory", MakeLevelObject<CLevelRootFactory>, IsOwnCoclass<CLevelRootFactory>(CLSID_LevelRootFactory),
       {root, copy}, {ex}},
      {"factory", MakeLevelObject<CLevelExFactory>, IsOwnCoclass<CLevelExFactory>(CLSID_LevelExFactory),
       {root, ex, copy}, {versioned}},
      {"owned factory", MakeLevelObject<CLevelOwnedFactory>,
       IsOwnCoclass<CLevelOwnedFactory>(CLSID_LevelOwnedFactory), {ex, copy}, {versioned}},
      {"dependent factory", MakeLevelObject<CLevelDependentFactory>,
       IsOwnCoclass<CLevelDependentFactory>(CLSID_LevelDependentFactory), {ex, copy}, {versioned}},
      {"child factory", MakeLevelObject<CLevelChildFactory>,
       IsOwnCoclass<CLevelChildFactory>(CLSID_LevelChildFactory), {ex, copy}, {versioned}},
      {"tree factory", MakeLevelObject<CLevelTreeFactory>, IsOwnCoclass<CLevelTreeFactory>(CLSID_LevelTreeFactory),
       {ex, copy}, {versioned}},
      {"stub factory", MakeLevelObject<CLevelStubFactory>, IsOwnCoclass<CLevelStubFactory>(CLSID_LevelStubFactory),
       {root, versioned, errors}, {ex, KxIidOf<ISupportCopyPaste4>()}},
  };
}

TEST(ClassLevelsTest, EachLevelsClassIsItsCoclassAndAnswersWhatItsLevelAdds) {
  for (const LevelCase& c : LevelCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.ownCoclass);
    CComPtr<IUnknown> object = c.make();
    // A null object ends the whole test here, since the probes below would call through it; the
    // levels after it are then not checked.
    ASSERT_TRUE(object);
    for (const IID& iid : c.answered) EXPECT_EQ(AskLevelObject(object, iid), S_OK);
    // Only E_NOINTERFACE passes, so a query that fails for another reason is not mistaken for a
    // refusal.
    for (const IID& iid : c.refused) EXPECT_EQ(AskLevelObject(object, iid), E_NOINTERFACE);
  }
}

// The late-bound order a level gives its classes, seen through the class table checks: the child
// entity registers its interface and the three IBaseField versions, then the child level's two;
// the factory its interface and the three shared parts, whose names resolve at their positions.
TEST(ClassLevelsTest, TheConformanceChecksSeeEachLevelsOrderAndAnswers) {
  using namespace kxtest;
  // One list serves both classes: a class yields names only for the parts it registers, so the
  // factory names here do not show up in the child entity's order.
  const std::vector<NamedIid> known = {
      KX_NAMED_IID(IBaseFieldExMail), KX_NAMED_IID(IBaseField2),      KX_NAMED_IID(IBaseField3),
      KX_NAMED_IID(IBaseField4),      KX_NAMED_IID(ISysTreeNode2),    KX_NAMED_IID(IStringRepresentation),
      KX_NAMED_IID(IBaseFactoryEx),   KX_NAMED_IID(IBaseFactory3),    KX_NAMED_IID(ISupportEntitySubtypes),
      KX_NAMED_IID(ISupportCopyPaste4)};
  EXPECT_EQ(LateBoundOrder<CLevelChild>(known),
            (std::vector<std::string>{"IBaseFieldExMail", "IBaseField2", "IBaseField3", "IBaseField4", "ISysTreeNode2",
                                      "IStringRepresentation"}));
  EXPECT_EQ(LateBoundOrder<CLevelExFactory>(known),
            (std::vector<std::string>{"IBaseFactoryEx", "IBaseFactory3", "ISupportEntitySubtypes",
                                      "ISupportCopyPaste4"}));

  CComPtr<IUnknown> factory = MakeClassObject<CLevelExFactory>();
  ASSERT_TRUE(factory);
  // Positions count from zero along the order just checked. InitializeFactoryEx resolves at 1,
  // where IBaseFactory3 stands, Subtypes at 2 with ISupportEntitySubtypes, and
  // PasteToCurrentProject at 3 with ISupportCopyPaste4.
  EXPECT_EQ(LateBoundPosition(factory, u"InitializeFactoryEx"), 1);
  EXPECT_EQ(LateBoundPosition(factory, u"Subtypes"), 2);
  EXPECT_EQ(LateBoundPosition(factory, u"PasteToCurrentProject"), 3);
  EXPECT_EQ(LateBoundPosition(factory, u"NoSuchName"), -1);
  const std::vector<NamedIid> asked = {KX_NAMED_IID(IBaseFactoryEx), KX_NAMED_IID(ISupportEntitySubtypes),
                                       KX_NAMED_IID(_IBaseFactory), KX_NAMED_IID(IVersionedEntitiesFactory)};
  // ISupportEntitySubtypes has a place in the late-bound order above yet is absent here: taking
  // part in name lookup does not make an interface one that the object answers.
  EXPECT_EQ(AnsweredOf(factory, asked), (std::vector<std::string>{"IBaseFactoryEx", "_IBaseFactory"}));
  EXPECT_EQ(ErrorInfoOf(factory, asked), (std::vector<std::string>{"IBaseFactoryEx", "_IBaseFactory"}));
}

}  // namespace
