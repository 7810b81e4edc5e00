// The data objects of the stub entity kinds over the logged-in project, with the level extension
// scripted per test: the initialisation chain, the operations handed to the field level and their
// flow word, the replacing steps, the key records and the cached texts.
#include <gtest/gtest.h>

#include "framework/entity_data_creators.h"
#include "framework_seams_doubles.h"
#include "kx/codepage.h"
#include "runtime/records/cfrec.h"
#include "instances/stubs/stub_data_creators.h"
#include "stub_data_fixture.h"
#include "support/server/field_record.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace stubtest {
namespace {

// The factory tests compare pointers to these objects and call no factory member themselves, so
// answering the one interface in the COM map is enough.
class FakeFactory : public kxtest::FakeRoot, public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  BEGIN_COM_MAP(FakeFactory)
  COM_INTERFACE_ENTRY(IBaseFactory)
  END_COM_MAP()
};

// AddRef followed by Release leaves the count as it was, so the number Release returns is the
// current count. The cast is to a reference and throws std::bad_cast when the data object is not
// an extensions aggregator.
ULONG CountOf(CKxBaseField& data) {
  IUnknown* identity = dynamic_cast<CExtensionsAggregator&>(data).GetOwnerUnknown();
  identity->AddRef();
  return identity->Release();
}

std::u16string TextOf(const CBstr& text) { return kxtest::Text(text); }

// One field record of the items, in order.
std::u16string Record(std::initializer_list<std::pair<const char16_t*, const char16_t*>> items) {
  // The text comes from the record writer itself, so tests that compare whole records do not
  // depend on how the writer lays out its items.
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name, value);
  return kxtest::Text(record.GetRecordString());
}

// The items of the first field record among a server call's arguments.
kxtest::FieldItems SentRecord(const kxtest::ServerCall& call) {
  // A record is recognised by its opening brace. The test for an empty argument must come first,
  // because the first character is read right after it. A call without a record gives no items,
  // and ValueOf then reports each name as absent.
  for (const auto& argument : call.arguments)
    if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
  return {};
}

// The first item of the name wins when a name occurs twice. A missing item gives the marker text
// instead of an empty string, so a failed comparison shows whether the item was absent or merely
// empty.
std::string ValueOf(const kxtest::FieldItems& items, const std::string& name) {
  for (const auto& [item, value] : items)
    if (item == name) return value;
  return "<absent>";
}

// ---- initialisation ----

TEST_F(StubDataTest, EachLevelAnswersWhetherAnExtensionServesItAndTheReferenceIsGivenBack) {
  // A class answers S_OK only when the levels it needs are served, and 1 otherwise. With the tree
  // bit masked out, the tree stub answers 1 while the simple-key stub still answers S_OK; with the
  // simple-key bit masked out it is the other way round.
  const struct {
    const char* name;
    unsigned levels;
    HRESULT tree;
    HRESULT simpleKey;
  } cases[] = {
      {"every level served", kAllLevels, S_OK, S_OK},
      {"no tree level", kAllLevels & ~kTree, 1, S_OK},
      {"no simple-key level", kAllLevels & ~kSimpleKey, S_OK, 1},
      {"nothing served", 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The levels are set before the data objects are initialised, since Initialize is where the
    // extension is asked for them.
    Script().levels = c.levels;
    auto& tree = Make<ExtensibleTreeFieldStubData>();
    // The count is taken before Initialize, so a level interface that kept its reference would
    // show as a difference afterwards. This matters for the rows answering 1 as well as for those
    // answering S_OK.
    const ULONG before = CountOf(tree);
    EXPECT_EQ(tree.Initialize(ServerLink(), false, false, false, _variant_t(7L)), c.tree);
    EXPECT_EQ(CountOf(tree), before) << "the level answers hold no reference";
    // The extension counts as loaded even in the row that serves no level. The levels decide only
    // which of the level pointers are set.
    EXPECT_EQ(tree.ExtensionCount(), 1u);
    EXPECT_EQ(tree.TreeExtension() != nullptr, (c.levels & kTree) != 0);
    EXPECT_EQ(tree.FieldExtension() != nullptr, (c.levels & kField) != 0);
    auto& simpleKey = Make<ExtensibleSimpleKeyFieldStubData>();
    EXPECT_EQ(simpleKey.Initialize(ServerLink(), false, false, false, _variant_t(7L)), c.simpleKey);
  }
}

TEST_F(StubDataTest, AFieldOnlyClassAnswersItsOwnInitialisationAndAKindWithoutExtensionsLoadsNone) {
  auto& entity = Make<ExtensibleApplicationEntityData>();
  EXPECT_EQ(entity.Initialize(ServerLink(), false, false, false, _variant_t(7L)), S_OK);
  EXPECT_NE(entity.FieldExtension(), nullptr);

  // With its code list empty the provider offers nothing for type 9001. This differs from an
  // extension serving no level: there the extension count is 1, here it is 0, though Initialize
  // answers 1 in both cases.
  provider_->dataCodes.clear();
  auto& bare = Make<ExtensibleTreeFieldStubData>();
  const ULONG before = CountOf(bare);
  EXPECT_EQ(bare.Initialize(ServerLink(), false, false, false, _variant_t(7L)), 1);
  EXPECT_EQ(CountOf(bare), before);
  EXPECT_EQ(bare.ExtensionCount(), 0u);
}

// Make only creates the object, whereas Made also initialises it. Make is needed here because the
// state under test is the one before Initialize.
TEST_F(StubDataTest, ANewDataObjectStartsEmpty) {
  auto& tree = Make<ExtensibleTreeFieldStubData>();
  EXPECT_EQ(tree.ExtensionCount(), 0u);
  EXPECT_EQ(tree.FieldExtension(), nullptr);
  EXPECT_EQ(tree.SimpleKeyExtension(), nullptr);
  EXPECT_EQ(tree.OwnedExtension(), nullptr);
  EXPECT_EQ(tree.ChildExtension(), nullptr);
  EXPECT_EQ(tree.TreeExtension(), nullptr);
  EXPECT_TRUE(tree.NameFieldName().IsEmpty());
  EXPECT_TRUE(tree.OwnerTableName().IsEmpty());
  EXPECT_TRUE(tree.OwnerIdFieldName().IsEmpty());
  EXPECT_TRUE(Script().calls.empty()) << "no extension is asked before the initialisation";
}

TEST_F(StubDataTest, TheChildAndTreeStubsAssetPartsTakeTheirTableOnceTheChildLevelIsAsked) {
  // Serving no level is tried as well, because the table name must arrive even then: it depends on
  // the child level being asked for, not on the answer.
  for (unsigned levels : {static_cast<unsigned>(kAllLevels), 0u}) {
    SCOPED_TRACE(levels == 0 ? "no level served" : "every level served");
    Script().levels = levels;
    auto& tree = Make<ExtensibleTreeFieldStubData>();
    auto& child = Make<ExtensibleChildFieldStubData>();
    for (CStubAssetParts* parts : {static_cast<CStubAssetParts*>(&tree), static_cast<CStubAssetParts*>(&child)}) {
      EXPECT_TRUE(parts->EntityType().IsEmpty());
      // Two bases of the asset parts each have a member called entityType, so the name must be
      // qualified. Both are checked beside EntityType(), since setting one of them does not set
      // the other.
      EXPECT_TRUE(parts->CSupportAssetRepositoryItems::entityType.IsEmpty());
      EXPECT_TRUE(parts->CSupportAssetRelations::entityType.IsEmpty());
    }
    // The answers are left unchecked here because they differ between the two passes; only the
    // table names matter, and they must be the same in both.
    tree.Initialize(ServerLink(), false, false, false, _variant_t(7L));
    child.Initialize(ServerLink(), false, false, false, _variant_t(7L));
    for (CStubAssetParts* parts : {static_cast<CStubAssetParts*>(&tree), static_cast<CStubAssetParts*>(&child)}) {
      EXPECT_EQ(TextOf(parts->EntityType()), u"BUG");
      EXPECT_EQ(TextOf(parts->CSupportAssetRepositoryItems::entityType), u"BUG");
      EXPECT_EQ(TextOf(parts->CSupportAssetRelations::entityType), u"BUG");
    }
  }
}

// ---- operations without an extension ----

TEST_F(StubDataTest, WithoutExtensionsTheOperationsWithoutAnOwnStepAnswerNotImplemented) {
  // The code list is cleared before any data object is made, so no extension is loaded for them.
  // That is why Made is told to expect 1 from Initialize instead of its default S_OK.
  provider_->dataCodes.clear();
  auto& simpleKey = Made<ExtensibleSimpleKeyFieldStubData>(false, 1);
  _variant_t value;
  EXPECT_EQ(simpleKey.get_Field(u"X", &value, nullptr, ServerLink()), E_NOTIMPL);
  EXPECT_EQ(simpleKey.PutFieldValue(u"X", _variant_t(u"v"), nullptr, ServerLink()), E_NOTIMPL);

  auto& tree = Made<ExtensibleTreeFieldStubData>(false, 1);
  std::vector<CComPtr<IBaseFactory>> factories;
  // GetChildFactories reports this failure by raising _com_error, while GetOwnerFactory below
  // returns the same code. The ADD_FAILURE after the call catches the case where nothing is
  // raised.
  try {
    tree.GetChildFactories(factories, ServerLink());
    ADD_FAILURE() << "GetChildFactories did not raise";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_NOTIMPL);
  }
  CComPtr<IBaseFactory> owner;
  EXPECT_EQ(tree.GetOwnerFactory(&owner, ServerLink()), E_NOTIMPL);
  EXPECT_TRUE(tree.NameFieldName().IsEmpty());
  EXPECT_TRUE(tree.OwnerTableName().IsEmpty());
}

// ---- the field level ----

TEST_F(StubDataTest, FieldAccessGoesToTheExtensionWithTheTypedFlag) {
  // The put is scripted to fail with a code of its own, so seeing that code come back shows that
  // the extension's answer is passed on unchanged.
  Script().getField = S_OK;
  Script().fieldValue = u"answer";
  Script().putField = HRESULT(0x80040001);
  auto& data = Made<ExtensibleFieldStubData>();
  _variant_t value;
  EXPECT_EQ(data.get_Field(u"F1", &value, nullptr, ServerLink(), false), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(static_cast<const VARIANT&>(value))), u"answer");
  EXPECT_EQ(data.PutFieldValue(u"F2", _variant_t(u"v"), nullptr, ServerLink()), HRESULT(0x80040001));
  ASSERT_EQ(Script().askedFields.size(), 2u);
  EXPECT_EQ(Script().askedFields[0], u"F1");
  EXPECT_EQ(Script().askedFields[1], u"F2");
  // One get and one put were made but only one flag is recorded, as the put carries none. The flag
  // is VARIANT_FALSE because get_Field was called with false as its last argument.
  ASSERT_EQ(Script().typedFlags.size(), 1u);
  EXPECT_EQ(Script().typedFlags[0], VARIANT_FALSE);
  EXPECT_EQ(Script().withoutServices, 0) << "each call got the link's service provider";
}

TEST_F(StubDataTest, AnErrorRaisedInTheExtensionIsTheOperationsAnswer) {
  // The extension raises the scripted code from within GetFieldValue. get_Field must turn it into
  // its return value, as an exception leaving the call would fail the test.
  Script().raiseIn = "GetFieldValue";
  Script().raised = E_ACCESSDENIED;
  auto& data = Made<ExtensibleSimpleKeyFieldStubData>();
  _variant_t value;
  EXPECT_EQ(data.get_Field(u"F1", &value, nullptr, ServerLink()), E_ACCESSDENIED);
}

// E_NOTIMPL lets the own step run whatever the flow word says, as the row with 1001 shows. With
// another answer the flow word decides: S_OK at 1000 runs the own step, while 2 at 1002 ends the
// operation with 2.
TEST_F(StubDataTest, OnlyAFlowWordLeftAtContinueLetsThePostStepsOwnStepRun) {
  const struct {
    const char* name;
    HRESULT answer;
    LONG flow;
    bool ownRan;
  } cases[] = {
      {"not implemented", E_NOTIMPL, 1000, true},
      {"not implemented, flow changed", E_NOTIMPL, 1001, true},
      {"success at continue", S_OK, 1000, true},
      {"break and return", HRESULT(0x80040111), 1001, false},
      {"changed and continue", HRESULT(2), 1002, false},
  };
  // The own steps of a stored entity without changes: nothing to post (S_FALSE, the record
  // emptied), and the after-post step's success.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call counts add up across data objects, so without this reset the checks for exactly one
    // call would fail from the second case on.
    ResetScript();
    Script().beforePost = c.answer;
    Script().beforePostFlow = c.flow;
    Script().afterPost = c.answer;
    Script().afterPostFlow = c.flow;
    Script().keyFieldNames = {S_OK, u""};
    auto& data = Made<ExtensibleSimpleKeyFieldStubData>();
    const std::u16string given = Record({{u"EXT", u"1"}});
    CBstr record(given.c_str());
    // The own step empties the record and the extension does not touch it. The given EXT item
    // therefore survives exactly when the own step was skipped, which the answer alone would not
    // prove as clearly.
    EXPECT_EQ(data._BeforePost_(record, nullptr, ServerLink()), c.ownRan ? S_FALSE : c.answer);
    EXPECT_EQ(TextOf(record), c.ownRan ? u"" : given);
    EXPECT_EQ(Script().calls["BeforePost"], 1);
    EXPECT_EQ(data._AfterPost_(CBstr(u"{}"), nullptr, ServerLink()), c.ownRan ? S_OK : c.answer);
    EXPECT_EQ(Script().calls["AfterPost"], 1);
  }
}

TEST_F(StubDataTest, ABeforePostThatBreaksLeavesItsRecordAndNothingIsSent) {
  Script().beforePost = S_OK;
  Script().beforePostFlow = 1001;
  Script().beforePostRecord = u"{EXT=1}";
  auto& data = Made<ExtensibleSimpleKeyFieldStubData>();
  // Calls made while the object was initialised are dropped, so the count below covers only the
  // post step.
  Server().ClearCalls();
  CBstr record(u"{A=1}");
  EXPECT_EQ(data._BeforePost_(record, nullptr, ServerLink()), S_OK);
  // The record is passed in and out. The text {A=1} handed in has become the extension's {EXT=1},
  // and breaking the flow does not restore it.
  EXPECT_EQ(TextOf(record), u"{EXT=1}");
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
}

TEST_F(StubDataTest, ANoticeTheExtensionChangesEndsWithItsAnswerAndItsTextIsNotUsed) {
  Script().notify = HRESULT(0x80040222);
  Script().notifyFlow = 1002;
  Script().notifyText = u"changed";
  auto& data = Made<ExtensibleFieldStubData>();
  CNotifyPayload payload{12, CBstr(u"{F1=v}")};
  CRemApiLinkXPtr link(ServerLink());
  EXPECT_EQ(data.OnNotify(payload, &link), HRESULT(0x80040222));
  // The extension offered "changed" as the new text, yet the payload keeps {F1=v}. The text
  // recorded by the script is also the original one, so the extension did see what was sent.
  EXPECT_EQ(TextOf(payload.text), u"{F1=v}");
  ASSERT_EQ(Script().notifyTexts.size(), 1u);
  EXPECT_EQ(Script().notifyTexts[0], u"{F1=v}");

  // At continue the entity's own handler runs: notice 13 asks it to refresh.
  ResetScript();
  // E_NOTIMPL declines the notice, so the S_OK below is the entity's own answer and not one from
  // the script.
  Script().notify = E_NOTIMPL;
  CNotifyPayload question{9, CBstr()};
  EXPECT_EQ(data.OnNotify(question, &link), S_OK);
}

TEST_F(StubDataTest, ANoticeDuringTheLastReleaseReachesNoExtension) {
  // The script would end the notice with S_OK at flow 1001. Getting S_FALSE together with a call
  // count of zero shows that the extension was passed over, not merely overruled.
  Script().notify = S_OK;
  Script().notifyFlow = 1001;
  auto& data = Made<ExtensibleFieldStubData>();
  data.BeginLastRelease();
  CNotifyPayload payload{12, CBstr()};
  CRemApiLinkXPtr link(ServerLink());
  EXPECT_EQ(data.OnNotify(payload, &link), S_FALSE);
  EXPECT_EQ(Script().calls["OnNotify"], 0);
}

// When the extension declines, the kind of data object decides. The dependent stub has a post of
// its own and sends PostSimpleKeyEntity, while the generic field stub has none, so the E_NOTIMPL
// itself is the result and nothing is sent.
TEST_F(StubDataTest, DoPostDeclinedPostsTheSimpleKeyWayOrFailsWithoutAnOwnStep) {
  Script().doPost = {E_NOTIMPL, nullptr};
  auto& dependent = Made<ExtensibleDependentFieldStubData>();
  Server().ClearCalls();
  // The server's answer is queued before the post, and its text must come back unchanged as the
  // reply.
  Server().Enqueue("PostSimpleKeyEntity", kxtest::TextAnswer("{ID=31}"));
  CBstr reply;
  EXPECT_EQ(dependent._DoPost_(CBstr(u"{TABLE_NAME=BUG}"), reply, ServerLink(), 0), S_OK);
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 1u);
  EXPECT_EQ(TextOf(reply), u"{ID=31}");

  auto& generic = Made<ExtensibleFieldStubData>();
  Server().ClearCalls();
  EXPECT_EQ(generic._DoPost_(CBstr(u"{}"), reply, ServerLink(), 0), E_NOTIMPL);
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);

  // An answer of its own is the post's.
  Script().doPost = {S_OK, u"{ID=5}"};
  EXPECT_EQ(generic._DoPost_(CBstr(u"{}"), reply, ServerLink(), 0), S_OK);
  EXPECT_EQ(TextOf(reply), u"{ID=5}");
}

// The extension must see exactly the caller's request. The table name is added only after it has
// declined, for the server call: the extension gets IDS alone, the server gets IDS=7 and
// TABLE_NAME=BUG.
TEST_F(StubDataTest, AFetchDeclinedGoesToTheServerWithTheTableTheExtensionDidNotSee) {
  Script().fetch = {E_NOTIMPL, nullptr};
  auto& child = Made<ExtensibleChildFieldStubData>();
  Server().ClearCalls();
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer("{}"));
  CBstr reply;
  const std::u16string request = Record({{u"IDS", u"7"}});
  EXPECT_EQ(child.SendFetchRequest(CBstr(request.c_str()), reply, ServerLink()), S_OK);
  ASSERT_EQ(Script().fetchRequests.size(), 1u);
  EXPECT_EQ(Script().fetchRequests[0], request);
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("GetSimpleKeyEntity");
  ASSERT_EQ(calls.size(), 1u);
  const kxtest::FieldItems sent = SentRecord(calls[0]);
  EXPECT_EQ(ValueOf(sent, "IDS"), "7");
  EXPECT_EQ(ValueOf(sent, "TABLE_NAME"), "BUG");
}

TEST_F(StubDataTest, AFieldOnlyEntityWhoseFetchIsDeclinedFailsToLoadAndSendsNothing) {
  Script().fetch = {E_NOTIMPL, nullptr};
  auto& entity = Made<ExtensibleApplicationEntityData>();
  // The field set gives level 0 one field to load. With it the test can tell a failed load from
  // one that succeeded without returning the field.
  ASSERT_EQ(entity.SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet({CBstr(u"BG_SUMMARY")})), 0), S_OK);
  Server().ClearCalls();
  EXPECT_EQ(entity.LoadFieldLevel(0, ServerLink()), E_NOTIMPL);
  EXPECT_EQ(Server().CallCount("GetSimpleKeyEntity"), 0u);
  EXPECT_EQ(Script().calls["FetchEntity"], 1);
  EXPECT_FALSE(entity.IsFieldLoaded(u"BG_SUMMARY")) << "not read as fetched and empty";

  // The fetch the extension makes is the entity's.
  Script().fetch = {S_OK, nullptr};
  CBstr reply;
  EXPECT_EQ(entity.SendFetchRequest(CBstr(u"{IDS=7}"), reply, ServerLink()), S_OK);
}

// Only E_NOTIMPL hands the reply on to the entity; the other failure is returned as it stands. The
// extension is asked first both times, hence the count of two.
TEST_F(StubDataTest, APostReplyGoesToTheExtensionAndADeclinedOneIsAppliedByTheEntity) {
  Script().applyPostReply = HRESULT(0x80040333);
  auto& data = Made<ExtensibleSimpleKeyFieldStubData>();
  EXPECT_EQ(data.ApplyPostReply(CBstr(u"{}"), nullptr, ServerLink()), HRESULT(0x80040333));
  Script().applyPostReply = E_NOTIMPL;
  EXPECT_EQ(data.ApplyPostReply(CBstr(u"{}"), nullptr, ServerLink()), S_OK);
  EXPECT_EQ(Script().calls["ApplyPostReply"], 2);
}

// ---- new items ----

TEST_F(StubDataTest, ANewEntityTakesTheExtensionsValuesAsLoadedOnesAndAStoredOneIsNotAsked) {
  const std::u16string values = Record({{u"F1", u"v"}, {u"F2", u"w"}});
  // A success code other than S_OK is used, so the check on InitNewItem shows that the extension's
  // exact code is returned and not replaced by S_OK.
  Script().newItemValues = {HRESULT(0x00040001), values.c_str()};
  auto& fresh = Made<ExtensibleSimpleKeyFieldStubData>(true);
  EXPECT_EQ(fresh.InitNewItem(_variant_t(), ServerLink()), HRESULT(0x00040001));
  CBstr value;
  ASSERT_TRUE(fresh.Fields().CurrentValue(u"F1", value));
  EXPECT_EQ(TextOf(value), u"v");
  EXPECT_FALSE(fresh.IsFieldModifiedLocked(u"F1")) << "loaded, not changed";
  ASSERT_TRUE(fresh.Fields().CurrentValue(u"F2", value));
  EXPECT_EQ(TextOf(value), u"w");

  // The reset clears the count left by the new entity above. Without it the zero expected for the
  // stored entity could not hold.
  ResetScript();
  auto& stored = Made<ExtensibleSimpleKeyFieldStubData>(false);
  EXPECT_EQ(stored.InitNewItem(_variant_t(), ServerLink()), S_OK);
  EXPECT_EQ(Script().calls["GetNewItemValues"], 0);
}

// ---- key records ----

TEST_F(StubDataTest, KeyFieldNamesAreCutAtSemicolonsAfterTheOwnNames) {
  // A semicolon closes a name, so "A;B;" gives A and B with no empty name at the end, while "A;;B"
  // keeps the empty one in the middle. Only S_OK is taken: answer 1 and a failure both add no
  // names, and building the record still succeeds.
  const struct {
    const char* name;
    TextAnswer answer;
    std::vector<std::u16string> simpleKey;  // the simple-key stub has no own names
  } cases[] = {
      {"two names each closed", {S_OK, u"A;B;"}, {u"A", u"B"}},
      {"an empty name between two", {S_OK, u"A;;B"}, {u"A", u"", u"B"}},
      {"empty text", {S_OK, u""}, {}},
      {"answer 1", {1, u"A;B"}, {}},
      {"failure", {E_FAIL, u"A;B"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    Script().keyFieldNames = c.answer;
    Script().nameField = {S_OK, u"NAME"};
    auto& simpleKey = Made<ExtensibleSimpleKeyFieldStubData>();
    CKeyRecord key;
    EXPECT_EQ(simpleKey.BuildKeyRecord(key), S_OK);
    std::vector<std::u16string> names;
    for (const CBstr& name : key) names.push_back(TextOf(name));
    EXPECT_EQ(names, c.simpleKey);
    // The child stub's own name field comes first.
    auto& child = Made<ExtensibleChildFieldStubData>();
    // The record still holds the simple-key stub's names from the call above. BuildKeyRecord must
    // start afresh, otherwise those names would stand before NAME here.
    EXPECT_EQ(child.BuildKeyRecord(key), S_OK);
    names.clear();
    for (const CBstr& name : key) names.push_back(TextOf(name));
    std::vector<std::u16string> expected{u"NAME"};
    expected.insert(expected.end(), c.simpleKey.begin(), c.simpleKey.end());
    EXPECT_EQ(names, expected);
  }
}

// The text is cut into pieces that are taken two at a time, as field and request item. For
// "F1;K1;F2" the first two make a pair and F2 has no partner, so three pairs remain in all,
// counting the two for the owner's id and type.
TEST_F(StubDataTest, OwnerKeyPairsFollowTheOwnPairsAndAnOddLastPieceIsDropped) {
  const struct {
    const char* name;
    const char16_t* fields;
    std::vector<std::pair<std::u16string, std::u16string>> expected;
  } cases[] = {
      {"two pairs",
       u"F1;K1;F2;K2",
       {{u"OWN_ID", u"OWNER_ID"}, {u"OT", u"OWNER_TYPE"}, {u"F1", u"K1"}, {u"F2", u"K2"}}},
      {"odd last piece", u"F1;K1;F2", {{u"OWN_ID", u"OWNER_ID"}, {u"OT", u"OWNER_TYPE"}, {u"F1", u"K1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    Script().ownerIdField = {S_OK, u"OWN_ID"};
    Script().ownerTypeField = {S_OK, u"OT"};
    Script().ownerKeyFields = {S_OK, c.fields};
    auto& dependent = Made<ExtensibleDependentFieldStubData>();
    COwnerKeyRecord pairs;
    EXPECT_EQ(dependent.BuildOwnerKeyRecord(pairs), S_OK);
    std::vector<std::pair<std::u16string, std::u16string>> got;
    for (const auto& [field, item] : pairs) got.emplace_back(TextOf(field), TextOf(item));
    EXPECT_EQ(got, c.expected);
  }
}

// The value travels through three steps: InitNewItem loads F1=v from the extension's record, the
// owner key text pairs F1 with K1, and the post step writes the value under K1. The order matters,
// as the post can only carry values loaded before it.
TEST_F(StubDataTest, ANewEntitysPostCarriesAnOwnerKeyFieldsValueUnderItsRequestItem) {
  Script().ownerIdField = {S_OK, u"OWN_ID"};
  Script().ownerTypeField = {S_OK, u"OT"};
  Script().ownerKeyFields = {S_OK, u"F1;K1"};
  Script().keyFieldNames = {S_OK, u""};
  const std::u16string values = Record({{u"F1", u"v"}});
  Script().newItemValues = {S_OK, values.c_str()};
  Script().ownerTable = {S_OK, u"REQ"};
  // The owner fields the dependent kind sets go through the core setter, which is the extension's.
  Script().putField = S_OK;
  auto& dependent = Made<ExtensibleDependentFieldStubData>(true);
  const HRESULT init = dependent.InitNewItem(_variant_t(44L), ServerLink());
  ASSERT_TRUE(SUCCEEDED(init)) << std::hex << init << " " << KxToUtf8(kxtest::TakeErrorDescription());
  CBstr record;
  // The record goes in empty, so whatever is read back from it below was written by the post step.
  EXPECT_EQ(dependent._BeforePost_(record, nullptr, ServerLink()), S_OK) << KxToUtf8(kxtest::Text(record));
  CFRec read(record);
  ASSERT_EQ(read.ReadRecord(), 1) << KxToUtf8(kxtest::Text(record));
  ASSERT_NE(read.GetValue(u"K1"), nullptr) << KxToUtf8(kxtest::Text(record));
  EXPECT_EQ(std::u16string(read.GetValue(u"K1")), u"v");
}

// ---- cached texts ----

TEST_F(StubDataTest, EachCachedTextIsAskedAsOftenAsItsRuleSays) {
  // The three field names follow different rules. The owner type is asked once even if the answer
  // is empty, the owner id is asked until S_OK brings a text, and the name field is asked once per
  // data object but accepts success codes other than S_OK.
  Script().ownerTypeField = {S_OK, u""};
  Script().ownerIdField = {1, u"IGNORED"};
  Script().nameField = {E_FAIL, u"N"};
  Script().ownerTable = {S_OK, u"REQ"};
  // The owner fields the dependent kind sets go through the core setter, which is the extension's.
  Script().putField = S_OK;
  auto& dependent = Made<ExtensibleDependentFieldStubData>();
  EXPECT_TRUE(dependent.OwnerTypeFieldName().IsEmpty());
  EXPECT_TRUE(dependent.OwnerTypeFieldName().IsEmpty());
  EXPECT_EQ(Script().calls["GetOwnerTypeField"], 1) << "asked once whatever it answered";

  EXPECT_TRUE(dependent.OwnerIdFieldName().IsEmpty()) << "answer 1 is not taken";
  // The script changes between two reads of the same object. The first read was not kept, so this
  // one asks again and takes OWN_ID, and the third is served from the object without a call.
  Script().ownerIdField = {S_OK, u"OWN_ID"};
  EXPECT_EQ(TextOf(dependent.OwnerIdFieldName()), u"OWN_ID");
  EXPECT_EQ(TextOf(dependent.OwnerIdFieldName()), u"OWN_ID");
  EXPECT_EQ(Script().calls["GetOwnerIdField"], 2) << "asked again until answered, then kept";

  EXPECT_EQ(TextOf(dependent.OwnerTableName()), u"REQ");
  EXPECT_EQ(TextOf(dependent.OwnerTableName()), u"REQ");
  EXPECT_EQ(Script().calls["GetOwnerTable"], 1);

  auto& child = Made<ExtensibleChildFieldStubData>();
  EXPECT_TRUE(child.NameFieldName().IsEmpty());
  // The first child stays empty although a text is now offered, because it has already asked. The
  // second child asks for itself and accepts answer 1, which the owner id above refused.
  Script().nameField = {1, u"N"};
  EXPECT_TRUE(child.NameFieldName().IsEmpty());
  EXPECT_EQ(Script().calls["GetNameField"], 1) << "asked once per data object even when it failed";
  auto& other = Made<ExtensibleChildFieldStubData>();
  EXPECT_EQ(TextOf(other.NameFieldName()), u"N") << "any success with a text is taken";
}

TEST_F(StubDataTest, TheParentTableIsAskedOfTheChildLevelObjectOnlyWhenItAnswersTheInterface) {
  Script().parentTable = {S_OK, u"PARENT"};
  auto& child = Made<ExtensibleChildFieldStubData>();
  EXPECT_EQ(TextOf(child.OwnerTableName()), u"PARENT");
  EXPECT_EQ(TextOf(child.OwnerTableName()), u"PARENT");
  EXPECT_EQ(Script().calls["GetParentTable"], 1);

  ResetScript();
  // Only the bit for the parent-table interface is removed. The script still has a text ready, so
  // the empty name and the zero count show that the question was never put.
  Script().levels = kAllLevels & ~kParentTable;
  Script().parentTable = {S_OK, u"PARENT"};
  auto& without = Made<ExtensibleChildFieldStubData>();
  EXPECT_TRUE(without.OwnerTableName().IsEmpty());
  EXPECT_EQ(Script().calls["GetParentTable"], 0);
}

// ---- factories ----

TEST_F(StubDataTest, ChildFactoriesComeWholeOrNotAtAll) {
  std::vector<CComPtr<IBaseFactory>> made;
  for (int i = 0; i < 3; ++i) made.push_back(CComPtr<IBaseFactory>(kxtest::MakeFake<FakeFactory>()));
  Script().count = 3;
  Script().childFactory = [&](ULONG index, IUnknown** factory) -> HRESULT {
    if (index == 1) return HRESULT(0x80040444);
    return made[index]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(factory));
  };
  auto& tree = Made<ExtensibleTreeFieldStubData>();
  std::vector<CComPtr<IBaseFactory>> factories;
  try {
    tree.GetChildFactories(factories, ServerLink());
    ADD_FAILURE() << "no failure raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), HRESULT(0x80040444));
  }
  EXPECT_TRUE(factories.empty());

  Script().childFactory = [&](ULONG index, IUnknown** factory) -> HRESULT {
    return made[index]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(factory));
  };
  EXPECT_EQ(tree.GetChildFactories(factories, ServerLink()), S_OK);
  ASSERT_EQ(factories.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(factories[i].p, made[i].p);

  // Success without an object counts as a failure and is raised as E_NOINTERFACE. This lambda
  // captures nothing and replaces the one that refers to the local list above.
  Script().childFactory = [](ULONG, IUnknown**) -> HRESULT { return S_OK; };
  try {
    tree.GetChildFactories(factories, ServerLink());
    ADD_FAILURE() << "a success without an object was taken";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_NOINTERFACE);
  }
}

TEST_F(StubDataTest, TheOwnerFactoryIsTheExtensionsObjectAskedForTheFactoryInterface) {
  CComPtr<IBaseFactory> factory = CComPtr<IBaseFactory>(kxtest::MakeFake<FakeFactory>());
  Script().ownerFactory = S_OK;
  Script().ownerFactoryObject = factory;
  auto& child = Made<ExtensibleChildFieldStubData>();
  CComPtr<IBaseFactory> owner;
  EXPECT_EQ(child.GetOwnerFactory(&owner, ServerLink()), S_OK);
  EXPECT_EQ(owner.p, factory.p);

  // The pointer is emptied before it is used again as an output, so the null check at the end
  // speaks for the two failing calls and not for the factory received earlier.
  owner.Release();
  Script().ownerFactoryObject = nullptr;
  EXPECT_EQ(child.GetOwnerFactory(&owner, ServerLink()), E_NOINTERFACE);
  Script().ownerFactory = E_ACCESSDENIED;
  EXPECT_EQ(child.GetOwnerFactory(&owner, ServerLink()), E_ACCESSDENIED);
  EXPECT_EQ(owner, nullptr);
}

// ---- creators ----

TEST_F(StubDataTest, TheCreatorsMakeEachClassByNameForAnyTypeCode) {
  // The creators are looked up by name in a registration shared by the process, so they must be
  // registered before the loop and are removed after it. The last check shows that a removed name
  // answers E_NOTIMPL and leaves the holder null.
  Global::RegisterStubEntityDataCreators();
  const struct {
    const char16_t* name;
    // The lambdas capture nothing, so they convert to plain function pointers and each row can
    // carry its own type check.
    bool (*isOf)(CKxBaseField*);
  } cases[] = {
      {u"KxBaseTreeFieldStub", [](CKxBaseField* d) { return dynamic_cast<ExtensibleTreeFieldStubData*>(d) != nullptr; }},
      {u"KxBaseDependentFieldStub",
       [](CKxBaseField* d) { return dynamic_cast<ExtensibleDependentFieldStubData*>(d) != nullptr; }},
      {u"CKxBaseChangeEntity", [](CKxBaseField* d) { return dynamic_cast<ExtensibleChangeEntityData*>(d) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.name));
    RefPtr<CKxBaseField> data;
    ASSERT_EQ(Global::CreateEntityData(StubType(), c.name, data), S_OK);
    EXPECT_TRUE(c.isOf(data.Get()));
    EXPECT_EQ(data->Type().entityType_, kCode) << "the factory's type";
    // The caller's holder has the only reference, so creating the object leaves no other reference
    // behind.
    EXPECT_EQ(data.RefCount(), 1);
  }
  Global::RemoveStubEntityDataCreators();
  RefPtr<CKxBaseField> none;
  EXPECT_EQ(Global::CreateEntityData(StubType(), u"KxBaseTreeFieldStub", none), E_NOTIMPL);
  EXPECT_TRUE(none.IsNull());
}

}  // namespace
}  // namespace stubtest
