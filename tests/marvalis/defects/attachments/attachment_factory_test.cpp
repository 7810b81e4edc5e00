// The attachment factory of an owner entity: made anew by each read of the owner's Attachments,
// its owner, its lists, new attachments, the deletion, the owner's events and its storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attachment_fixture.h"
#include "connection/project_data.h"
#include "kx/com/combstr.h"
#include "support/error_text.h"
#include "support/registry_text.h"
#include "support/string_text.h"
#include "kx/codepage.h"

namespace {

using attachmenttest::AttachmentTest;
using kxtest::FieldItems;

// Adds two helpers to the shared fixture, one that reads a filter text's list down to its count
// and one that scripts the rows the server answers. The tests compare such counts with the
// requests the server double recorded and the events the owner double kept.
class AttachmentFactoryTest : public AttachmentTest {
 protected:
  // NewList of a text; the list's count.
  LONG ListCount(IAttachmentFactory* factory, const char16_t* text) {
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(CComBSTR(text), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // Stays -1 when no list came back, so a failed NewList cannot pass for an empty list, whose
    // count is 0.
    LONG count = -1;
    if (list) {
      EXPECT_EQ(list->get_Count(&count), S_OK);
    }
    return count;
  }
  void AnswerLists(const std::vector<std::pair<LONG, FieldItems>>& records) {
    // Built once and copied into the handler, which runs after this function has returned and
    // serves later requests with the same rows.
    const kxtest::WireAnswer answer = kxtest::TextAnswer(Reply(records));
    Server().SetCallHandler("GetAttachmentValue", [answer](const kxtest::ServerCall&) { return answer; });
  }
};

TEST_F(AttachmentFactoryTest, EachReadOfTheOwnersAttachmentsMakesAFactoryOfThatOwner) {
  CComPtr<IAttachmentFactory> first = DefectAttachments();
  CComPtr<IAttachmentFactory> second = DefectAttachments();
  ASSERT_TRUE(first && second);
  // Both factories are still held here, so differing addresses mean two live objects; had the
  // first been released, the second might have reused its address.
  EXPECT_NE(first.p, second.p);
  CComBSTR table;
  _variant_t key;
  ASSERT_EQ(first->FactoryProperties(&table, &key), S_OK);
  EXPECT_EQ(std::u16string(table), u"BUG");
  ASSERT_EQ(key.vt, VT_BSTR);
  // The key is the whole extensible id text from BugKey, whereas requests to the server carry just
  // the number, "42".
  EXPECT_EQ(std::u16string(key.bstrVal), ownerKey_);
  EXPECT_EQ(kxtest::GuidText(CAttachmentFactory::GetObjectCLSID()), u"{9D02F17C-BECD-4845-AA04-5326832104AA}");
  EXPECT_EQ(kxtest::GuidText(CAttachment::GetObjectCLSID()), u"{46A97504-127F-4A93-BCD0-889AF362754E}");
}

TEST_F(AttachmentFactoryTest, TheOrdinaryAttachmentsAreFetchedAnewAndOtherTextsFromTheCache) {
  CComPtr<IAttachmentFactory> factory = DefectAttachments();
  ASSERT_TRUE(factory);
  AnswerLists({{3, {{"CR_REFERENCE", "BUG_42_a.txt"}}}, {4, {{"CR_REFERENCE", "BUG_42_b.txt"}}}});
  const struct {
    const char16_t* text;
    // Requests sent when the same text is listed twice: 2 means the second list went to the server
    // again, 1 means it came from the cache. The bare [Filter] header counts as ordinary in either
    // spelling; a text with conditions does not.
    size_t sentByTwoLists;
  } cases[] = {{u"", 2}, {u"[filter]", 2}, {u"[Filter]", 2}, {u"[Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_ID,\nLogicalFilter:3,\nNO_CASE:\n}", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    // The server's counter runs on through the cases, so the difference is compared: the first
    // three cases add two requests apiece and the last adds one.
    const size_t before = Server().CallCount("GetAttachmentValue");
    EXPECT_EQ(ListCount(factory, c.text), 2);
    EXPECT_EQ(ListCount(factory, c.text), 2);
    EXPECT_EQ(Server().CallCount("GetAttachmentValue") - before, c.sentByTwoLists);
  }
  // Making a factory sends no such request, so the first one recorded belongs to the empty text,
  // the ordinary list.
  const std::vector<FieldItems> sent = Requests("GetAttachmentValue");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(ValueOf(sent[0], "TABLE"), "BUG");
  EXPECT_EQ(ValueOf(sent[0], "KEY"), "42");
  EXPECT_NE(ValueOf(sent[0], "IDS").find("CR_REF_SUBTYPE"), std::string::npos) << ValueOf(sent[0], "IDS");
  EXPECT_EQ(ValueOf(sent[0], "LIMIT"), "30");
  // The version-control columns are fetched with the lists although the table's fields do not name them.
  for (const char* column : {"ATT_VCS_INFO", "CR_VC_VERSION_NUMBER"})
    EXPECT_NE(ValueOf(sent[0], "FIELDS").find(column), std::string::npos) << ValueOf(sent[0], "FIELDS");
}

TEST_F(AttachmentFactoryTest, NullMakesANewAttachmentOfTheOwnerAndSendsNothing) {
  CComPtr<IAttachmentFactory> factory = DefectAttachments();
  ASSERT_TRUE(factory);
  CComPtr<IAttachment3> attachment = NewAttachment(factory);
  ASSERT_TRUE(attachment);
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  ASSERT_EQ(attachment->get_Virtual(&isVirtual), S_OK);
  // Virtual reads true while the attachment has no row on the server; the request count below
  // confirms that none was created.
  EXPECT_EQ(isVirtual, VARIANT_TRUE);
  _variant_t entity;
  _variant_t key;
  ASSERT_EQ(attachment->get_Field(CComBSTR(u"CR_ENTITY"), &entity), S_OK);
  ASSERT_EQ(attachment->get_Field(CComBSTR(u"CR_KEY_1"), &key), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(entity)), u"BUG");
  EXPECT_EQ(kxtest::Text(CBstr(key)), ownerKey_);
  // Both counts are unsigned, so a sum of 0 proves that neither function was called.
  EXPECT_EQ(Server().CallCount("GetAttachmentValue") + Server().CallCount("CreateAttachment"), 0u);
  EXPECT_EQ(OwnerEvents(18), (std::vector<std::u16string>{u"BG_ATTACHMENT", u"BG_ATTACHMENT"}))
      << "the owner is asked before the item and for the storage's save flag";
}

TEST_F(AttachmentFactoryTest, AddItemRefusesWhatItCannotAdd) {
  CComPtr<IAttachmentFactory> factory = DefectAttachments();
  ASSERT_TRUE(factory);
  // A null variant asks AddItem for a new attachment, so the first two cases fail because of the
  // refusal and not because of their data. The default _variant_t() is VT_EMPTY instead, an
  // invalid argument even when owner and event handler both consent.
  VARIANT none;
  none.vt = VT_NULL;
  const struct {
    const char* name;
    bool ownerRefuses;
    VARIANT_BOOL adding;
    _variant_t data;
    HRESULT result;
    std::u16string text;
  } cases[] = {
      {"the owner refuses", true, VARIANT_TRUE, _variant_t(none), KX_HR(0x80040514u),
       u"You do not have the required permissions to execute this action."},
      {"OnAddingItem refuses", false, VARIANT_FALSE, _variant_t(none), KX_HR(0x80040708u),
       u"This method is disabled by event handler."},
      {"empty item data", false, VARIANT_TRUE, _variant_t(), E_INVALIDARG, u""},
      {"OnAddingItem refuses a path", false, VARIANT_FALSE, _variant_t(u"C:\\f.txt"), KX_HR(0x80040708u),
       u"This method is disabled by event handler."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both switches are set anew in each pass, since the owner double and the event sink live
    // through the whole test and would keep the previous case's answer.
    owner_.refuse = c.ownerRefuses;
    events_.adding = c.adding;
    // Drops a description left by an earlier call, so that the text compared below comes from this
    // AddItem.
    kxtest::TakeErrorDescription();
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->AddItem(c.data, &item), c.result);
    if (!c.text.empty()) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    }
    EXPECT_FALSE(item);
  }
  EXPECT_EQ(Server().CallCount("CreateAttachment"), 0u);
}

TEST_F(AttachmentFactoryTest, RemovingSendsTheIdsWithTheOwnerAndTellsTheOwnerWhenNoneIsLeft) {
  CComPtr<IAttachmentFactory> factory = DefectAttachments();
  ASSERT_TRUE(factory);
  const struct {
    const char* empty;
    // Texts of event 5 the owner should get: an answer with EMPTY "yes" brings one with "0", and
    // "N" brings none.
    std::vector<std::u16string> told;
  } cases[] = {{"yes", {u"0"}}, {"N", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.empty);
    // The owner double appends to its list, so without this the "0" of the first case would still
    // be found in the second, which expects no event.
    owner_.events.clear();
    Server().Enqueue("DeleteAttachment", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "3"}, {"EMPTY", c.empty}})));
    const size_t before = Requests("DeleteAttachment").size();
    ASSERT_EQ(factory->RemoveItem(_variant_t(LONG{3})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests("DeleteAttachment");
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), (FieldItems{{"IDS", "3"}, {"TABLE", "BUG"}, {"KEY", "42"}}));
    EXPECT_EQ(OwnerEvents(5), c.told);
  }
  owner_.refuse = true;
  EXPECT_EQ(factory->RemoveItem(_variant_t(LONG{3})), KX_HR(0x80040514u)) << "the owner refuses";
  // The two cases above sent one request apiece; still 2 here means that the refused removal
  // stopped before the server.
  EXPECT_EQ(Requests("DeleteAttachment").size(), 2u);
}

TEST_F(AttachmentFactoryTest, TheOwnersNewKeyAndCheckOutFolderReachTheFactory) {
  // Has to precede the first storage request, since SetUp leaves the storage maker null.
  InstallStorageMaker();
  CComPtr<IAttachmentFactory> factory = DefectAttachments();
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> storage;
  ASSERT_EQ(factory->get_AttachmentStorage(&storage), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(made_.size(), 1u);
  const std::u16string checkedIn = made_[0]->serverPath;

  // The lists may be empty because only the number of requests matters: two listings of one filter
  // text send a single request, and a further one after event 19 sends the second.
  AnswerLists({});
  const char16_t* other = u"[Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_ID,\nLogicalFilter:3,\nNO_CASE:\n}";
  ListCount(factory, other);
  ListCount(factory, other);
  ASSERT_EQ(Server().CallCount("GetAttachmentValue"), 1u);
  // Event 19 carries a field record. A check-out folder in it moves the storage already made,
  // C:\co giving C:\co\_AttachRep, and an empty value puts back the path remembered in checkedIn.
  TellFactories(19, KxFromUtf8(kxtest::WriteFieldRecord({{"CROS_REF_CKOUT_PATH", "C:\\co"}})));
  EXPECT_EQ(made_[0]->serverPath, u"C:\\co\\_AttachRep");
  ListCount(factory, other);
  EXPECT_EQ(Server().CallCount("GetAttachmentValue"), 2u) << "the cached lists were dropped";
  TellFactories(19, KxFromUtf8(kxtest::WriteFieldRecord({{"CROS_REF_CKOUT_PATH", ""}})));
  EXPECT_EQ(made_[0]->serverPath, checkedIn) << "checked in: the repository's folder again";

  const std::u16string newKey = BugKey(43);
  // Event 9 carries the owner's new key text. The same factory object then reports that key and
  // stamps it on an attachment made afterwards.
  TellFactories(9, newKey);
  CComBSTR table;
  _variant_t key;
  ASSERT_EQ(factory->FactoryProperties(&table, &key), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(key)), newKey);
  CComPtr<IAttachment3> attachment = NewAttachment(factory);
  ASSERT_TRUE(attachment);
  _variant_t owner;
  ASSERT_EQ(attachment->get_Field(CComBSTR(u"CR_KEY_1"), &owner), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(owner)), newKey);
}

TEST_F(AttachmentFactoryTest, WithoutAStorageTheFactoryAndItsAttachmentsSaySoAndLinksStillWork) {
  CComPtr<IAttachmentFactory> factory = DefectAttachments();
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> storage;
  // The null maker from SetUp is still in place, so the request fails. The out pointer stays null
  // and can be passed again further down.
  EXPECT_EQ(factory->get_AttachmentStorage(&storage), KX_HR(0x80040632u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The Factory failed to create attachment storage object.");
  EXPECT_FALSE(storage);
  CComPtr<IAttachment3> attachment = NewAttachment(factory);
  ASSERT_TRUE(attachment);
  // A link holds an address instead of a file, so naming it and reading its name succeed without a
  // storage, while the calls below that need one return the same error as the factory.
  ASSERT_EQ(attachment->put_Type(KxATT_INTERNET), S_OK);
  ASSERT_EQ(attachment->put_FileName(CComBSTR(u"http://h/x")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComBSTR name;
  EXPECT_EQ(attachment->get_Name(1, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"http://h/x");
  EXPECT_EQ(attachment->get_AttachmentStorage(&storage), KX_HR(0x80040632u));
  _variant_t data;
  EXPECT_EQ(attachment->get_Data(&data), KX_HR(0x80040632u));
  CComBSTR root;
  EXPECT_EQ(attachment->Load(VARIANT_TRUE, &root), KX_HR(0x80040632u));
  EXPECT_EQ(attachment->Save(VARIANT_TRUE), KX_HR(0x80040632u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The Factory failed to create attachment storage object.");
}

TEST_F(AttachmentFactoryTest, TheStorageTakesTheOwnersFoldersAndItsConsentToSave) {
  InstallStorageMaker();
  const std::u16string repository = kxtest::Text(project_->GetDirectoryPath(0));
  const std::u16string cache =
      kxtest::Text(project_->GetAttachmentCachePath(ServerLink(), CBstr(u"BUG"), CBstr(ownerKey_.c_str())));
  // The server folder follows the check-out: without one it is attach below the repository, with
  // C:\co it is C:\co\_AttachRep. An owner that refuses still gets a storage, but with saving
  // switched off.
  const struct {
    const char* name;
    bool ownerRefuses;
    const char16_t* checkout;
    std::u16string server;
  } cases[] = {
      {"a checked-in owner", false, u"", repository + u"\\attach"},
      {"a checked-out owner", false, u"C:\\co", u"C:\\co\\_AttachRep"},
      {"an owner that keeps its attachments", true, u"", repository + u"\\attach"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // made_ gathers storages over the whole test; once emptied, its element 0 is the storage of
    // this case.
    made_.clear();
    owner_.refuse = c.ownerRefuses;
    // Type 2 and ownerKey_ are what owner_ was subscribed with in SetUp, so this factory's
    // questions reach the double and its refuse flag decides saveEnabled.
    CComPtr<IAttachmentFactory> factory = FactoryOf(2, u"BUG", ownerKey_, c.checkout);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> storage;
    ASSERT_EQ(factory->get_AttachmentStorage(&storage), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(storage.p, static_cast<IDispatch*>(made_[0].p));
    EXPECT_EQ(made_[0]->serverPath, c.server);
    EXPECT_EQ(made_[0]->clientPath, cache);
    EXPECT_EQ(made_[0]->saveEnabled, !c.ownerRefuses);
  }
}

TEST_F(AttachmentFactoryTest, AVersionedOwnerIsReadFromHistoryAndABaselinedOneFromItsBaseline) {
  InstallStorageMaker();
  const std::u16string repository = kxtest::Text(project_->GetDirectoryPath(0));
  // The suffix of the key picks the source. ~VERSION:3 goes to the history function with
  // VERSION_NUMBER 3 and leaves the storage in attach; ~BASELINE:5 stays with the usual function,
  // adds BASELINE_ID 5 and moves the storage to baselines_5.
  const struct {
    const char* name;
    std::u16string key;
    const char* function;
    const char* contextItem;
    const char* contextValue;
    std::u16string server;
  } cases[] = {
      {"a version", ownerKey_ + u"~VERSION:3", "GetHistAttachmentValue", "VERSION_NUMBER", "3",
       repository + u"\\attach"},
      {"a baseline", ownerKey_ + u"~BASELINE:5", "GetAttachmentValue", "BASELINE_ID", "5",
       repository + u"\\baseline\\baselines_5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    made_.clear();
    const kxtest::WireAnswer answer = kxtest::TextAnswer(Reply({{3, {{"CR_REFERENCE", "BUG_42_a.txt"}}}}));
    Server().SetCallHandler(c.function, [answer](const kxtest::ServerCall&) { return answer; });
    CComPtr<IAttachmentFactory> factory = FactoryOf(2, u"BUG", c.key);
    ASSERT_TRUE(factory);
    const size_t before = Requests(c.function).size();
    EXPECT_EQ(ListCount(factory, u""), 1);
    const std::vector<FieldItems> sent = Requests(c.function);
    ASSERT_EQ(sent.size(), before + 1);
    // The suffix is cut from KEY and travels as an item of its own, checked on the next line.
    EXPECT_EQ(ValueOf(sent.back(), "KEY"), "42");
    EXPECT_EQ(ValueOf(sent.back(), c.contextItem), c.contextValue);
    CComPtr<IDispatch> storage;
    ASSERT_EQ(factory->get_AttachmentStorage(&storage), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(made_[0]->serverPath, c.server);
  }
}

}  // namespace
