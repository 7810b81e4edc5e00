// The extensible factories' delegation to their factory extension: the start-up of the extension
// levels, the item keys, the list cache keys, the field sets and the deletion, with the extension
// declining (E_NOTIMPL), answering, failing and raising.
#include <gtest/gtest.h>

#include "connection/project_data.h"
#include "factory_stub_fixture.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "support/error_text.h"
#include "support/link_answers.h"

namespace stubtest {
namespace {

using stubext::Answer;
using stubext::g_calls;
using stubext::g_script;

// Release reports the count after the extra reference is gone, so the result is the count the
// caller started with.
ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST_F(FactoryStubTest, TheFactoryLevelIsTheServingExtensionHeldWithoutAReference) {
  // Not served: no extension, the pointer stays empty.
  auto* plain = Make<kxtest::CTestExtensibleFactory>(2, u"BUG");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->FactoryExtension(), nullptr);

  Serve(2);
  auto* served = Make<kxtest::CTestExtensibleFactory>(2, u"BUG");
  ASSERT_NE(served, nullptr);
  ASSERT_NE(served->FactoryExtension(), nullptr);
  EXPECT_EQ(g_calls.alive, 1);
  // Each initialisation takes the level again; the count of the factory is what it was.
  const ULONG before = CountOf(served->GetUnknown());
  // The component is aggregated, so a reference kept on its extension interface would count on the
  // factory itself: each initialisation would raise the count and the factory could never reach
  // zero.
  ASSERT_EQ(served->InitializeFactory(-1, I4(-1), false, ServerLink()), S_OK);
  EXPECT_EQ(CountOf(served->GetUnknown()), before);
  // Drops the fixture's references to both factories, so neither `plain` nor `served` may be used
  // after this line.
  made_.clear();
  EXPECT_EQ(g_calls.alive, 0) << "the extension goes with its factory";
}

TEST_F(FactoryStubTest, TheChildLevelAnswersOneWithoutAChildExtension) {
  const struct {
    const char* name;
    bool served;
    bool childLevel;
    HRESULT expected;
  } cases[] = {
      {"no extension at all", false, false, 1},
      {"a factory extension without the child level", true, false, 1},
      {"a child-level extension", true, true, S_OK},
  };
  // The unserved row has to come first: Reset clears the script and the record but not the
  // provider's set of served type codes, so Serve(2) stays in force for the rows after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stubext::Reset();
    // Set after Reset, which replaces the whole script, and before Make, because the component
    // reads the flag whenever it is asked for the child interface.
    g_script.childLevel = c.childLevel;
    if (c.served) Serve(2);
    // Starts as a failure, so the S_OK checked below must have been written by Make.
    HRESULT bound = E_FAIL;
    auto* child = Make<CTestChildStub>(2, u"BUG", &bound);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(bound, S_OK) << "the binding answers S_OK for the child level's 1";
    // Called directly, the initialisation shows the plain 1 that the binding turned into S_OK.
    EXPECT_EQ(child->InitializeFactory(1, I4(12), false, ServerLink()), c.expected);
    EXPECT_EQ(child->ChildFactoryExtension() != nullptr, c.childLevel);
    // A level below the child level has no child-factory step.
    auto* dependent = Make<CTestExtensibleDependentStub>(2, u"BUG");
    ASSERT_NE(dependent, nullptr);
    EXPECT_EQ(dependent->InitializeFactory(1, I4(12), false, ServerLink()), S_OK);
    EXPECT_EQ(dependent->ChildFactoryExtension(), nullptr);
  }
}

TEST_F(FactoryStubTest, IdToKeyIsTheExtensionsUnlessItDeclines) {
  Serve(2);
  auto* factory = Make<kxtest::CTestExtensibleFactory>(2, u"BUG");
  ASSERT_NE(factory, nullptr);
  CBstr builtIn;
  // The qualified call skips the override and gives the built-in key, which the declined row and
  // the factory without an extension must both reproduce.
  ASSERT_EQ(factory->CBaseFactory::IdToKey(I4(5), builtIn), S_OK);
  ASSERT_FALSE(builtIn.IsEmpty());
  const struct {
    const char* name;
    Answer answer;
    HRESULT expected;
    std::u16string key;
    std::u16string description;
  } cases[] = {
      {"declined", Answer::Text(E_NOTIMPL, u"ignored"), S_OK, kxtest::Text(builtIn), u"<none>"},
      {"answered", Answer::Text(S_OK, u"EXT~5"), S_OK, u"EXT~5", u"<none>"},
      {"answered with another success code", Answer::Text(S_FALSE, u"EXT~5b"), S_FALSE, u"EXT~5b", u"<none>"},
      {"answered without text", Answer::Code(S_OK), S_OK, u"", u"<none>"},
      {"failed with a text", Answer::Text(E_FAIL, u"partial"), E_FAIL, u"partial", u"<none>"},
      {"raised", Answer::Raise(static_cast<HRESULT>(0x80040999), u"No key for you."), static_cast<HRESULT>(0x80040999),
       u"", u"No key for you."},
  };
  // E_NOTIMPL alone brings back the built-in key, even though that row also hands out a text.
  // Other results pass through with whatever text came along: E_FAIL keeps "partial", and S_FALSE
  // stays S_FALSE instead of becoming S_OK.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_script.idToKey = c.answer;
    // The old content shows whether the output is cleared: the row answered without text must end
    // with an empty key, not "stale".
    CBstr key(u"stale");
    EXPECT_EQ(factory->IdToKey(I4(5), key), c.expected);
    EXPECT_EQ(kxtest::Text(key), c.key);
    // A raised error is expected to arrive as its HRESULT plus a description, while a plain E_FAIL
    // leaves no description.
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
  }
  // Without extension: the built-in key.
  ServeNone();
  auto* plain = Make<CTestNamedExtensibleFactory>(2, u"BUG");
  ASSERT_NE(plain, nullptr);
  CBstr key;
  EXPECT_EQ(plain->IdToKey(I4(5), key), S_OK);
  EXPECT_EQ(kxtest::Text(key), kxtest::Text(builtIn));
}

TEST_F(FactoryStubTest, TheCachedListsAreKeyedWithTheExtensionsContext) {
  Serve(2);
  Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(Reply({{5, {{"BG_SUMMARY", "five"}}}}));
  });
  const struct {
    const char* name;
    Answer answer;
    std::u16string prefix;  // empty: the factory's own
  } cases[] = {
      {"declined", Answer::Text(E_NOTIMPL, u"ignored"), u""},
      {"answered", Answer::Text(S_OK, u"CTX-A"), u"CTX-A"},
      {"failed with a text", Answer::Text(E_FAIL, u"CTX-B"), u"CTX-B"},
  };
  // The text decides here, not success: E_FAIL with "CTX-B" still replaces the prefix, whereas
  // E_NOTIMPL with "ignored" leaves the factory's own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_script.cacheKey = c.answer;
    auto* factory = Make<kxtest::CTestExtensibleFactory>(2, u"BUG");
    ASSERT_NE(factory, nullptr);
    CBstr own;
    ASSERT_EQ(factory->CBaseFactory::GetCacheKeyPrefix(own), S_OK);
    CBstr prefix(u"stale");
    factory->GetCacheKeyPrefix(prefix);
    const std::u16string expected = c.prefix.empty() ? kxtest::Text(own) : c.prefix;
    EXPECT_EQ(kxtest::Text(prefix), expected);
    if (!c.prefix.empty()) {
      // Guards the row itself: if the scripted context equalled the built-in prefix, the
      // comparison above would prove nothing.
      EXPECT_NE(c.prefix, kxtest::Text(own));
    }

    // Empties the table's cached lists so that the lookup below can only find the list made in
    // this row.
    DropLists(u"BUG");
    CComPtr<IList> list;
    ASSERT_EQ(FactoryOf(factory)->NewList(CComBSTR(u"[Filter]{x}"), &list), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IList> cached;
    // The key is the prefix, two tildes and the filter text, so the answered row looks for
    // "CTX-A~~[Filter]{x}".
    const CBstr key = CBstr(expected.c_str()) + u"~~[Filter]{x}";
    EXPECT_EQ(project_->LookupCachedList(ServerLink().Context()->Serial(), CBstr(u"BUG"), key, &cached), 0);
    EXPECT_EQ(cached.p, list.p) << "the list is cached under the extension's context";
  }
}

TEST_F(FactoryStubTest, FieldSetsAreRefilledWhereTheExtensionSelectsAndLevelThreeIsTheResult) {
  Serve(2);
  auto* factory = Make<kxtest::CTestExtensibleFactory>(2, u"BUG");
  ASSERT_NE(factory, nullptr);
  // Builds a selection of a single column of BUG in the record form the extension hands back.
  auto select = [](const char* column) {
    return KxFromUtf8(kxtest::WriteFieldRecord({{"SF_TABLE_NAME", "BUG"}, {"SF_COLUMN_NAME", column}}));
  };
  const struct {
    const char* name;
    Answer level3;
    HRESULT expected;
    bool set3Refilled;
  } cases[] = {
      {"level 3 fails without text", Answer::Code(static_cast<HRESULT>(0x80040555)), static_cast<HRESULT>(0x80040555),
       false},
      {"level 3 fails with a text", Answer::Text(static_cast<HRESULT>(0x80040556), select("BG_ESTIMATE")),
       static_cast<HRESULT>(0x80040556), true},
      {"level 3 declines", Answer::Code(E_NOTIMPL), S_OK, false},
      {"level 3 answers", Answer::Text(S_FALSE, select("BG_ESTIMATE")), S_FALSE, true},
  };
  // Only level 3 varies. Level 1 fails in each row, yet the declining row still expects S_OK, so
  // the failures of lower levels do not reach the result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record grows over the rows, and the check below wants exactly one pass of levels 0 to 3.
    g_calls.fieldSetLevels.clear();
    g_script.fieldSets[0] = Answer::Text(S_OK, select("BG_ESTIMATE"));
    g_script.fieldSets[1] = Answer::Text(E_FAIL, select("BG_SUMMARY"));
    g_script.fieldSets[2] = Answer::Text(S_OK, select("BG_STATUS"));
    g_script.fieldSets[3] = c.level3;
    // Without emptying the sets, BG_ESTIMATE put into set 3 by the second row would still be there
    // in the third, where level 3 declines and the field must be absent.
    for (int i = 0; i < CBaseFactory::kFieldSetCount; ++i) factory->FieldSet(i)->SetNames({});
    EXPECT_EQ(factory->FillKxFields(), c.expected);
    // Level 1's E_FAIL must not end the pass: levels 2 and 3 are still asked, in ascending order.
    EXPECT_EQ(g_calls.fieldSetLevels, (std::vector<LONG>{0, 1, 2, 3}));
    // The built-in sets, then each selected one refilled.
    EXPECT_TRUE(factory->FieldSet(0)->Holds(CBstr(u"BG_BUG_ID")));
    EXPECT_TRUE(factory->FieldSet(0)->Holds(CBstr(u"BG_ESTIMATE")));
    EXPECT_TRUE(factory->FieldSet(1)->Holds(CBstr(u"BG_SUMMARY"))) << "refilled although the call failed";
    EXPECT_TRUE(factory->FieldSet(2)->Holds(CBstr(u"BG_STATUS")));
    // Expected whether or not level 3 selects something: a refill adds to the built-in names
    // instead of replacing them.
    EXPECT_TRUE(factory->FieldSet(3)->Holds(CBstr(u"BG_VIRTUAL")));
    EXPECT_EQ(factory->FieldSet(3)->Holds(CBstr(u"BG_ESTIMATE")), c.set3Refilled);
  }
}

}  // namespace
}  // namespace stubtest
