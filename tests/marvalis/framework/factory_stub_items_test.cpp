// Items of the extensible factories: the deletion through the extension (the key-field stubs
// falling back to their own request, the others refusing what the extension declines), AddItem
// and InitNewItem through the extension, the empty data objects of the factory's field type and
// the cached name field of the child level.
#include <gtest/gtest.h>

#include "connection/project_data.h"
#include "factory_stub_fixture.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "kx/errorinfo.h"
#include "metadata/object_type_manager.h"
#include "support/error_text.h"
#include "support/link_answers.h"

namespace stubtest {
namespace {

using stubext::Answer;
using stubext::g_calls;
using stubext::g_script;

// Encodes the items as a field record and widens it to UTF-16, the form in which the scripted
// extension answers carry their text.
std::u16string ReplyOf(const kxtest::FieldItems& items) { return KxFromUtf8(kxtest::WriteFieldRecord(items)); }

// The key-field stub over the simple-key level or the factory of a named kind, bound with BUG.
enum class Kind { kKeyField, kNamed };

// Both tests run the same steps on two factory classes, so their case tables hold a Kind and leave
// the class to MadeOfKind.
class FactoryStubItemsTest : public FactoryStubTest {
 protected:
  // Makes a new factory on each call, so a row starts without an object left from the row before.
  // The 2 is the number the tests also hand to Serve, which ties the factory to the scripted
  // extension.
  CComPtr<IBaseFactory> MadeOfKind(Kind kind) {
    if (kind == Kind::kKeyField) return FactoryOf(Make<kxtest::CTestExtensibleFactory>(2, u"BUG"));
    return FactoryOf(Make<CTestNamedExtensibleFactory>(2, u"BUG"));
  }
};

TEST_F(FactoryStubItemsTest, ADeletionTheExtensionDeclinesFallsBackOnlyOnTheKeyFieldStubs) {
  // The reply names id 5, the item the loop fetches, because the fallback drops from the cache
  // what the reply names.
  Server().SetCallHandler("DeleteSimpleKeyEntity", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "5"}}));
  });
  // The rows cross the kind with the presence of an extension. The outcome follows the kind alone:
  // both key-field rows end in S_OK with a request sent, both named rows in E_NOTIMPL with none.
  // `served` changes just whether the extension is asked first.
  const struct {
    const char* name;
    Kind kind;
    bool served;
    HRESULT expected;
    bool sent;
  } cases[] = {
      {"key-field stub whose extension declines", Kind::kKeyField, true, S_OK, true},
      {"key-field stub without extension", Kind::kKeyField, false, S_OK, true},
      {"named factory whose extension declines", Kind::kNamed, true, E_NOTIMPL, false},
      {"named factory without extension", Kind::kNamed, false, E_NOTIMPL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call counts below are exact for one row, so the record of the former row has to go
    // first. The deletion is left unscripted afterwards, and that is what makes the extension
    // decline.
    stubext::Reset();
    ServeNone();
    if (c.served) Serve(2);
    // The cache belongs to the project and outlives the factory of a row. Without emptying it
    // `before` could be the object the previous row cached. The pointer is tested because there
    // may be no BUG cache yet.
    if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    CComPtr<IBaseFactory> factory = MadeOfKind(c.kind);
    ASSERT_NE(factory, nullptr);
    // Holding this reference until the end of the row keeps the object alive, so a newly made item
    // cannot get the same address and the pointer comparison below is reliable.
    CComPtr<IDispatch> before;
    ASSERT_EQ(factory->get_Item(I4(5), &before), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // The server's count runs on over the rows. The count before the deletion is also the
    // zero-based index of the request it may send: after one earlier deletion it is 1, and the new
    // request is the second, at index 1.
    const size_t sentBefore = Server().CallCount("DeleteSimpleKeyEntity");
    const HRESULT hr = factory->RemoveItem(I4(5));
    EXPECT_EQ(hr, c.expected);
    // The extension is asked once by either kind when it is there; what differs is what the stub
    // does after the refusal.
    EXPECT_EQ(g_calls.Count("DeleteSimpleKeyEntities"), c.served ? 1 : 0);
    CComPtr<IDispatch> after;
    // Asking again shows the state of the cache: the same pointer means the item was kept, another
    // one that it was dropped and made anew.
    ASSERT_EQ(factory->get_Item(I4(5), &after), S_OK);
    if (c.sent) {
      ASSERT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), sentBefore + 1);
      EXPECT_EQ(Request("DeleteSimpleKeyEntity", sentBefore),
                (kxtest::FieldItems{{"TABLE_NAME", "BUG"}, {"IDS", "5"}}));
      EXPECT_NE(after.p, before.p) << "the deleted item left the cache";
    } else {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"The deletion of items of the BUG factory is not available.");
      EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), sentBefore) << "nothing sent";
      EXPECT_EQ(after.p, before.p) << "the item stays cached";
    }
  }
}

TEST_F(FactoryStubItemsTest, TheExtensionsDeletionDropsTheIdsItsReplyNames) {
  // The returned code decides the result and the IDS of the reply decide what leaves the cache.
  // S_FALSE counts as success and comes back as S_OK; its reply names 6, so item 5 stays. With
  // E_FAIL the reply names 5, yet nothing is dropped, as the ids of a failed deletion are not
  // used.
  const struct {
    const char* name;
    Kind kind;
    Answer answer;
    HRESULT expected;
    bool dropped;
    std::u16string description;
  } cases[] = {
      {"key-field stub, deleted", Kind::kKeyField, Answer::Text(S_OK, ReplyOf({{"IDS", "5"}})), S_OK, true, u"<none>"},
      {"named factory, deleted", Kind::kNamed, Answer::Text(S_OK, ReplyOf({{"IDS", "5"}})), S_OK, true, u"<none>"},
      {"named factory, reply naming another id", Kind::kNamed, Answer::Text(S_FALSE, ReplyOf({{"IDS", "6"}})),
       S_OK, false, u"<none>"},
      {"named factory, reply without ids", Kind::kNamed, Answer::Text(S_OK, ReplyOf({{"STATUS", "x"}})), S_OK, false,
       u"<none>"},
      {"key-field stub, failed", Kind::kKeyField, Answer::Text(E_FAIL, ReplyOf({{"IDS", "5"}})), E_FAIL, false,
       u"<none>"},
      {"named factory, raised", Kind::kNamed, Answer::Raise(static_cast<HRESULT>(0x80040321), u"Locked."),
       static_cast<HRESULT>(0x80040321), false, u"Locked."},
  };
  // Served once for all rows, since the loop does not call Reset. A row therefore renews just the
  // recorded ids and the scripted answer.
  Serve(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorded ids pile up over the calls; clearing them lets the row expect exactly one
    // entry.
    g_calls.deletedIds.clear();
    g_script.deletion = c.answer;
    if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    CComPtr<IBaseFactory> factory = MadeOfKind(c.kind);
    CComPtr<IDispatch> before;
    ASSERT_EQ(factory->get_Item(I4(5), &before), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(factory->RemoveItem(I4(5)), c.expected);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    // The extension receives the number 5 as text, and it is asked in the failing rows too.
    EXPECT_EQ(g_calls.deletedIds, (std::vector<std::u16string>{u"5"}));
    // A failure other than declining does not lead to the fallback: the key-field stub whose
    // extension answers E_FAIL sends no request of its own either.
    EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), 0u) << "the extension deletes";
    CComPtr<IDispatch> after;
    ASSERT_EQ(factory->get_Item(I4(5), &after), S_OK);
    EXPECT_EQ(after.p != before.p, c.dropped);
  }
}

TEST_F(FactoryStubTest, AddItemIsTheExtensions) {
  // A real item, taken from another factory before an extension is served, stands in for what the
  // extension hands out. The reference lasts for all rows, so comparing against its address stays
  // valid.
  CComPtr<IDispatch> scripted;
  ASSERT_EQ(FactoryOf(Make<kxtest::CTestExtensibleFactory>(2, u"BUG"))->get_Item(I4(9), &scripted), S_OK);
  // The extension's code passes through unchanged. S_FALSE stays S_FALSE here, whereas the
  // deletion turns it into S_OK. Without an extension there is no fallback and the stub answers
  // E_NOTIMPL with its own text.
  const struct {
    const char* name;
    bool served;
    Answer answer;
    HRESULT expected;
    bool item;
    std::u16string description;
  } cases[] = {
      {"made", true, Answer::Code(S_OK), S_OK, true, u"<none>"},
      {"made with another success code", true, Answer::Code(S_FALSE), S_FALSE, true, u"<none>"},
      {"refused", true, Answer::Code(static_cast<HRESULT>(0x80040123)), static_cast<HRESULT>(0x80040123), false,
       u"<none>"},
      {"raised", true, Answer::Raise(static_cast<HRESULT>(0x80040777), u"Not now."), static_cast<HRESULT>(0x80040777),
       false, u"Not now."},
      {"no extension", false, Answer::Code(S_OK), E_NOTIMPL, false, u"AddItem is not available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stubext::Reset();
    // The script is filled after Reset, and the item is set even in the rows that fail, so a null
    // result there is not due to a missing item.
    g_script.addItem = c.answer;
    g_script.addedItem = scripted;
    ServeNone();
    if (c.served) Serve(2);
    CComPtr<IBaseFactory> factory = FactoryOf(Make<kxtest::CTestExtensibleFactory>(2, u"BUG"));
    // A marker that is no object. The failing rows expect null, which proves that the out pointer
    // is written on failure too and not left as the caller had it.
    IDispatch* item = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(factory->AddItem(NullValue(), &item), c.expected);
    EXPECT_EQ(item, c.item ? scripted.p : nullptr);
    // The out pointer carries a reference that belongs to the caller. It is held raw here because
    // of the marker, so it is released by hand.
    if (item) item->Release();
    EXPECT_EQ(g_calls.Count("AddItem"), c.served ? 1 : 0);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
  }
}

TEST_F(FactoryStubTest, ANewItemOfADependentStubIsShownToTheExtensionThenGivenItsOwner) {
  Serve(2);
  // The order is the point: the extension sees the new item first, and the data object is then
  // initialized with the owner 12. A plain data object skips the extension though one is served.
  const struct {
    const char* name;
    bool extensible;
    std::vector<std::string> order;
  } cases[] = {
      {"extensible data object", true, {"InitNewItem", "data InitNewItem 12"}},
      {"plain data object", false, {"data InitNewItem 12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stubext::Reset();
    // `data` is a plain pointer used for InitializeFactory, while `factory` holds the interface
    // reference for the rest of the row. The two branches exist because the stubs are different
    // classes.
    CBaseFactory* data = nullptr;
    CComPtr<IBaseFactory> factory;
    if (c.extensible) {
      auto* made = Make<CTestExtensibleDependentStub>(2, u"BUG");
      data = made;
      factory = FactoryOf(made);
    } else {
      auto* made = Make<CTestPlainDependentStub>(2, u"BUG");
      data = made;
      factory = FactoryOf(made);
    }
    // The owner id 12 given here is the number that comes back in "data InitNewItem 12".
    ASSERT_EQ(data->InitializeFactory(10, I4(12), false, ServerLink()), S_OK);
    // Forgets the calls made while the factory was set up, so the order holds just those of the
    // item request.
    g_calls.order.clear();
    CComPtr<IDispatch> item;
    // A Null key asks for a new item instead of a stored one.
    ASSERT_EQ(factory->get_Item(NullValue(), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    std::vector<std::string> order;
    for (const std::string& call : g_calls.order)
      if (call != "IdToKey") order.push_back(call);  // the item's cache key
    EXPECT_EQ(order, c.order);
    // These values are recorded by the extension's InitNewItem, which the plain data object never
    // reaches.
    if (c.extensible) {
      EXPECT_TRUE(g_calls.initHadEntity) << "the data object's services part";
      EXPECT_TRUE(g_calls.initHadServices);
      EXPECT_EQ(g_calls.initKeyType, VT_NULL) << "the key the item was asked for";
    }
  }
}

TEST_F(FactoryStubTest, TheItemDataTakesTheFactorysFieldTypeAndOneReference) {
  // Registers a kind numbered 130, apart from the 120 that the rows without field type expect, so
  // the two sources of the item's type cannot be confused.
  const CObjectTypeInfo* kind = Global::GetObjectTypeManager().Register(
      130, u"EXT_KIND", u"", 30, 3, GUID_NULL, u"EK_ID", u"", u"", false, 1);
  ASSERT_NE(kind, nullptr);
  const struct {
    const char* name;
    Kind kind;
    bool fieldType;
    LONG expected;
  } cases[] = {
      {"key-field stub of the kind", Kind::kKeyField, true, 130},
      {"key-field stub without field type", Kind::kKeyField, false, 120},
      {"named factory of the kind", Kind::kNamed, true, 130},
      {"named factory without field type", Kind::kNamed, false, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBaseFactory* factory = nullptr;
    HRESULT bound = S_OK;  // a factory without table binds or not; its item data is made all the same
    if (c.kind == Kind::kKeyField) {
      factory = Make<CTestExtensibleDependentStub>(0, nullptr, &bound);
    } else {
      factory = Make<CTestNamedExtensibleFactory>(0, nullptr, &bound);
    }
    ASSERT_NE(factory, nullptr);
    // The field type has to be set before CreateItemData, which reads it when it makes the item.
    if (c.fieldType) {
      ASSERT_EQ(factory->SetFieldType(kind), S_OK);
    }
    // The live objects are counted against this baseline, so the check does not depend on what
    // else is alive.
    const int alive = g_dataAlive;
    {
      // The inner block ends the life of this holder before the count is compared again. If the
      // item had a reference too many, it would still be counted then.
      RefPtr<CKxBaseField> item;
      ASSERT_EQ(factory->CreateItemData(item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
      ASSERT_FALSE(item.IsNull());
      EXPECT_EQ(item->Type().entityType_, c.expected);
      auto* object = dynamic_cast<RecordingExtensibleDataObject*>(item.Get());
      ASSERT_NE(object, nullptr);
      // Release returns the remaining count, so the pair reads it without changing it: AddRef goes
      // from 1 to 2 and Release answers 1.
      object->GetUnknown()->AddRef();
      EXPECT_EQ(object->GetUnknown()->Release(), 1u) << "one COM reference";
      EXPECT_EQ(g_dataAlive, alive + 1);
    }
    EXPECT_EQ(g_dataAlive, alive) << "released with its holder";
  }
}

TEST_F(FactoryStubTest, TheNameFieldOfAChildStubIsAskedOnce) {
  // A name is taken with a success code, S_FALSE included. A failure gives an empty name even when
  // the answer carries a text. `asked` is the number of calls to the extension after two reads.
  const struct {
    const char* name;
    bool childLevel;
    Answer answer;
    std::u16string expected;
    int asked;
  } cases[] = {
      {"success code 1 with a name", true, Answer::Text(S_FALSE, u"NODE_NAME"), u"NODE_NAME", 1},
      {"S_OK with a name", true, Answer::Text(S_OK, u"CN_NAME"), u"CN_NAME", 1},
      {"S_OK with an empty name", true, Answer::Text(S_OK, u""), u"", 1},
      {"failure with a name", true, Answer::Text(E_FAIL, u"NODE_NAME"), u"", 1},
      {"raised", true, Answer::Raise(E_FAIL, u"No name."), u"", 1},
      {"no child-level extension", false, Answer::Text(S_OK, u"NODE_NAME"), u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stubext::Reset();
    // The child level and its answer are scripted before the stub is made, so they are in place
    // whenever it first looks for them.
    g_script.childLevel = c.childLevel;
    g_script.nameField = c.answer;
    Serve(2);
    // Starts as a failure, so the check below passes only if the binding has really written its
    // result.
    HRESULT bound = E_FAIL;
    auto* child = Make<CTestChildStub>(2, u"BUG", &bound);
    EXPECT_EQ(bound, S_OK);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(kxtest::Text(child->GetNameField()), c.expected);
    // The second read must not reach the extension. That holds for the empty and the failed
    // answers as well: an empty name is remembered like any other, and `asked` stays 1.
    EXPECT_EQ(kxtest::Text(child->GetNameField()), c.expected);
    EXPECT_EQ(g_calls.nameField, c.asked);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"<none>") << "failures are swallowed";
  }
}

}  // namespace
}  // namespace stubtest
