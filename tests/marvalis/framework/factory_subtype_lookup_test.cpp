// GetSubtype of a composed factory over the real customization loaded from the test server: the
// built subtype list first (ids without regard to case, the first match in list order), else the
// project data; and the lookup racing the list's build on another thread.
#include <gtest/gtest.h>

#include <thread>

#include "composed_factory_fixture.h"
#include "customization/customization_subtype.h"
#include "framework/list.h"
#include "metadata/entity_subtype.h"
#include "metadata_entity_subtypes.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/real_customization.h"
#include "support/marvalis/types_text.h"

namespace factorytest {
namespace {

using typestest::Entity;
using typestest::SubtypeRecord;
using typestest::TypesText;

// Loads a customization with three BUG subtypes and holds the lookup interface of the composed
// factory. Whether the list is built is left to the test, as the source of the answer depends on
// it.
class FactorySubtypeLookupTest : public ComposedFactoryTest {
 protected:
  void SetUp() override {
    ComposedFactoryTest::SetUp();
    if (HasFatalFailure()) return;
    // Both makers are installed before the customization is loaded and the list is built, since
    // those steps create subtypes and lists through them.
    seams_.Install(&Global::SetEntitySubtypeMaker, &Global::MakeEntitySubtype);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // Two ids differ just in case, so a lookup without regard to case has two candidates and the
    // order of the list has to decide.
    const std::u16string types =
        TypesText(u"t-1", {{u"BUG", typestest::Entity(u"ALPHA", {SubtypeRecord(u"ALPHA", u"Upper"), SubtypeRecord(u"alpha", u"Lower"),
                                                      SubtypeRecord(u"BETA", u"Beta")})}});
    CComPtr<IDispatch> customization;
    kxtest::LoadRealCustomization(Server(), ServerLink(), {{u"Types", types}}, seams_, customization);
    // The loader reports through test failures and returns nothing, so its success is checked this
    // way.
    if (HasFatalFailure()) return;
    ASSERT_EQ(hold_->QueryInterface(KxIidOf<ISupportEntitySubtypes>(), reinterpret_cast<void**>(&subtypes_)), S_OK);
  }
  void TearDown() override {
    // Gives up the interface before the base takes down the factory and the project behind it.
    subtypes_ = nullptr;
    ComposedFactoryTest::TearDown();
  }
  std::u16string IdOf(IDispatch* subtype) {
    CComPtr<IEntitySubtype> view;
    if (!subtype || FAILED(subtype->QueryInterface(KxIidOf<IEntitySubtype>(), reinterpret_cast<void**>(&view))))
      return u"<none>";
    CComBSTR id;
    EXPECT_EQ(view->get_ID(&id), S_OK);
    // A null BSTR stands for an empty string, and building a std::u16string from a null pointer is
    // not allowed.
    const BSTR text = id;
    return text ? text : u"";
  }
  // The ids of the built list, in its order.
  std::vector<std::u16string> BuiltIds() {
    // Asking for the list is what builds it, so calling this helper also moves GetSubtype from the
    // project data to the list.
    CComPtr<IList> list;
    EXPECT_EQ(subtypes_->get_Subtypes(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    std::vector<std::u16string> ids;
    if (!list) return ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // The list counts from 1, so the last index is the count itself.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      ids.push_back(item.vt == VT_DISPATCH ? IdOf(item.pdispVal) : u"<no object>");
    }
    return ids;
  }

  kxtest::SeamGuards seams_;
  CComPtr<ISupportEntitySubtypes> subtypes_;
};

TEST_F(FactorySubtypeLookupTest, BeforeTheListIsBuiltTheProjectDataAnswers) {
  // BuiltIds is deliberately not called before. The id is asked for in lower case, which shows
  // that the project data ignores case too.
  CComPtr<IDispatch> beta;
  ASSERT_EQ(subtypes_->GetSubtype(CComBSTR(u"beta"), &beta), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(IdOf(beta), u"BETA");
}

TEST_F(FactorySubtypeLookupTest, TheBuiltListIsSearchedWithoutCaseAndTheFirstMatchWins) {
  const std::vector<std::u16string> ids = BuiltIds();
  ASSERT_EQ(ids.size(), 3u);
  // Takes whichever of the two comes first in the built list, so the test relies on the list's
  // order without assuming what it is.
  std::u16string firstAlpha;
  for (const std::u16string& id : ids)
    if (firstAlpha.empty() && (id == u"ALPHA" || id == u"alpha")) firstAlpha = id;
  struct Case {
    // Even an exact "alpha" gives the first match: if ALPHA stands first, ALPHA is returned. An
    // exact spelling has no precedence.
    const char16_t* asked;
    std::u16string found;
  } cases[] = {{u"Beta", u"BETA"}, {u"Alpha", firstAlpha}, {u"alpha", firstAlpha}, {u"ALPHA", firstAlpha}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.asked));
    CComPtr<IDispatch> found;
    ASSERT_EQ(subtypes_->GetSubtype(CComBSTR(c.asked), &found), S_OK);
    EXPECT_EQ(IdOf(found), c.found);
  }
  // Late-bound as well.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  _variant_t byName = KxDispatchCall(dispatch, u"GetSubtype", DISPATCH_METHOD, {_variant_t(u"beta")});
  ASSERT_EQ(byName.vt, VT_DISPATCH);
  EXPECT_EQ(IdOf(byName.pdispVal), u"BETA");
}

TEST_F(FactorySubtypeLookupTest, AnUnknownIdANullOutAndAnUnboundFactoryAreRefused) {
  // With the list built, an unknown id has to miss in both places, the list and then the project
  // data.
  BuiltIds();
  CComPtr<IDispatch> none;
  EXPECT_EQ(subtypes_->GetSubtype(CComBSTR(u"GAMMA"), &none), static_cast<HRESULT>(0x800413ECu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified subtype does not exist.");
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(subtypes_->GetSubtype(CComBSTR(u"BETA"), nullptr), E_POINTER);

  // Made without a link, hence without a project to ask. The interface is still there, and the
  // lookup answers E_FAIL with a null result.
  CComPtr<IUnknown> unbound = kxtest::MakeComposed<kxtest::CTestSimpleKeyFactory>();
  CComPtr<ISupportEntitySubtypes> lookup;
  ASSERT_EQ(unbound->QueryInterface(KxIidOf<ISupportEntitySubtypes>(), reinterpret_cast<void**>(&lookup)), S_OK);
  CComPtr<IDispatch> notConnected;
  EXPECT_EQ(lookup->GetSubtype(CComBSTR(u"BETA"), &notConnected), E_FAIL);
  EXPECT_EQ(notConnected, nullptr);
}

// Run under ThreadSanitizer in CI: the lookup reads the list reference the build sets.
TEST_F(FactorySubtypeLookupTest, ALookupWhileAnotherThreadBuildsTheListRunsClean) {
  // The thread uses the fixture's members through `this`, so it must be joined before the test
  // body ends.
  std::thread builder([this] {
    CComPtr<IList> list;
    EXPECT_EQ(subtypes_->get_Subtypes(&list), S_OK);
  });
  // A lookup may run before or after the list is set, and both sources know BETA, so the result
  // does not depend on the timing. The checks are non-fatal because a fatal one would return while
  // the thread is still joinable, and its destructor would then end the process.
  for (int i = 0; i < 20; ++i) {
    CComPtr<IDispatch> beta;
    EXPECT_EQ(subtypes_->GetSubtype(CComBSTR(u"BETA"), &beta), S_OK);
    EXPECT_EQ(IdOf(beta), u"BETA");
  }
  builder.join();
}

}  // namespace
}  // namespace factorytest
