// The attachment: its type and names, the field rules of new and stored attachments, renaming,
// the copy to a resource, its lock and post, and the local path of a stored file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attachment_fixture.h"
#include "connection/project_data.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "runtime/ids/extensible_id.h"
#include "support/error_text.h"
#include "support/registry_text.h"
#include "support/string_text.h"
#include "kx/dispatch/dispatch_call.h"

namespace {

using attachmenttest::AttachmentTest;
using kxtest::FieldItems;

// Drives single attachments through their public and hidden COM interfaces and checks results,
// error texts and the requests that reach the loopback server. SetUp makes factory_ for bug 42;
// NewAttachment then gives an unsaved attachment and Stored one with a server id and a field
// record. The fixture's owner_ and permissions stand in for the owning bug and the user's rights,
// and tests switch them between calls. Special server answers are enqueued before the call that
// uses them, and Requests reads back what was sent.
const FieldItems kStoredFile = {{"CR_REFERENCE", "BUG_42_a.txt"}, {"CR_REF_TYPE", "File"}, {"CR_DESCRIPTION", "d"}};
// The reference has no table prefix, and the type text is one that reads as a link.
const FieldItems kStoredLink = {{"CR_REFERENCE", "http://h/x"}, {"CR_REF_TYPE", "Internet Web Address"}};

class AttachmentEntityTest : public AttachmentTest {
 protected:
  void SetUp() override {
    AttachmentTest::SetUp();
    if (HasFatalFailure()) return;
    factory_ = FactoryOf(2, u"BUG", ownerKey_);
    ASSERT_TRUE(factory_);
  }
  void TearDown() override {
    // The factory is let go while the base fixture still stands, so that it does not outlive what
    // the base set up.
    factory_ = nullptr;
    AttachmentTest::TearDown();
  }
  // Streamed behind an assertion this runs just when the assertion fails, so a passing check
  // leaves the error text for the next one.
  static std::u16string Error() { return kxtest::TakeErrorDescription(); }

  CComPtr<IAttachmentFactory> factory_;
};

TEST_F(AttachmentEntityTest, TheDisplayNameDropsTheServersPrefixOfTheOwnersTable) {
  // The owner's key is the whole id text built from its four parts, not the bare number 42.
  const std::u16string reqKey = kxtest::Text(CExtensibleID(CBstr(u"D"), CBstr(u"P"), 42, CBstr(u"REQ")).ToString());
  CComPtr<IAttachmentFactory> requirement = FactoryOf(7, u"REQ", reqKey);
  ASSERT_TRUE(requirement);
  CComPtr<IAttachment3> file = NewAttachment(requirement);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->put_Type(KxATT_FILE), S_OK) << KxToUtf8(Error());
  LONG type = 0;
  ASSERT_EQ(file->get_Type(&type), S_OK);
  EXPECT_EQ(type, 1) << "the type set, not the one before the changes";
  CComPtr<_IAttachment2> hidden;
  ASSERT_EQ(file->QueryInterface(KxIidOf<_IAttachment2>(), reinterpret_cast<void**>(&hidden)), S_OK);
  // A prefix is the table, an underscore, a number and another underscore, compared with case. So
  // REQ_42_report.doc gives report.doc, while a missing second underscore, a missing number,
  // another table or lower-case letters leave the text whole.
  const struct {
    const char16_t* reference;
    const char16_t* name;
  } cases[] = {{u"REQ_42_report.doc", u"report.doc"},
               {u"REQ_42", u"REQ_42"},
               {u"REQ__x", u"REQ__x"},
               {u"TEST_5_a.txt", u"TEST_5_a.txt"},
               {u"req_42_report.doc", u"req_42_report.doc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.reference));
    // Declared inside the loop, so no name from the pass before can satisfy the check.
    CComBSTR name;
    ASSERT_EQ(hidden->Convert_CR_REFERENCE_FieldValueToName(CComBSTR(c.reference), &name), S_OK);
    EXPECT_EQ(std::u16string(name), c.name);
  }
  // The stored text and its display name through Name.
  ASSERT_EQ(file->put_FileName(CComBSTR(u"REQ_42_report.doc")), S_OK) << KxToUtf8(Error());
  CComBSTR stored;
  CComBSTR shown;
  // Argument 0 asks for the text as stored, 1 for the name to show.
  ASSERT_EQ(file->get_Name(0, &stored), S_OK);
  ASSERT_EQ(file->get_Name(1, &shown), S_OK);
  EXPECT_EQ(std::u16string(stored), u"REQ_42_report.doc");
  EXPECT_EQ(std::u16string(shown), u"report.doc");
  // A link's name is its address.
  CComPtr<IAttachment3> link = NewAttachment(requirement);
  ASSERT_TRUE(link);
  ASSERT_EQ(link->put_Type(KxATT_INTERNET), S_OK);
  // As a file this reference would be shown as x; the type set before it keeps the prefix in
  // place.
  ASSERT_EQ(link->put_FileName(CComBSTR(u"REQ_42_x")), S_OK);
  CComBSTR address;
  ASSERT_EQ(link->get_Name(1, &address), S_OK);
  EXPECT_EQ(std::u16string(address), u"REQ_42_x");
}

TEST_F(AttachmentEntityTest, OnlyFileInAnyCaseIsAFile) {
  CComPtr<IAttachment3> attachment = NewAttachment(factory_);
  ASSERT_TRUE(attachment);
  CComPtr<_IAttachment2> hidden;
  ASSERT_EQ(attachment->QueryInterface(KxIidOf<_IAttachment2>(), reinterpret_cast<void**>(&hidden)), S_OK);
  // Apart from case the whole text must match. Everything else tried here, the empty text
  // included, converts to 2.
  const struct {
    const char16_t* text;
    LONG type;
  } cases[] = {{u"File", 1}, {u"file", 1}, {u"FILE", 1}, {u"", 2}, {u"url", 2}, {u"Internet Web Address", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    LONG type = 0;
    ASSERT_EQ(hidden->Convert_CR_REF_TYPE_FieldValue(CComBSTR(c.text), &type), S_OK);
    EXPECT_EQ(type, c.type);
  }
  LONG type = 0;
  ASSERT_EQ(attachment->get_Type(&type), S_OK);
  EXPECT_EQ(type, 2) << "a new attachment without a type reads as a link";
}

TEST_F(AttachmentEntityTest, TheFieldRulesOfANewAttachment) {
  CComPtr<IAttachment3> attachment = NewAttachment(factory_);
  ASSERT_TRUE(attachment);
  // Written in lower case and read back in upper case: field names are matched without case.
  ASSERT_EQ(attachment->put_Field(CComBSTR(u"cr_basename"), _variant_t(u"kept.txt")), S_OK) << KxToUtf8(Error());
  _variant_t base;
  ASSERT_EQ(attachment->get_Field(CComBSTR(u"CR_BASENAME"), &base), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(base)), u"kept.txt");
  EXPECT_EQ(attachment->put_Field(CComBSTR(u"CR_ORIGNAME"), _variant_t(u"x")), KX_HR(0x80040518u));
  EXPECT_EQ(Error(), u"This field cannot be changed directly by user");
  // A type outside the known ones is refused as a bad argument, and the valid type set next still
  // works.
  EXPECT_EQ(attachment->put_Type(3), E_INVALIDARG);
  ASSERT_EQ(attachment->put_Type(KxATT_FILE), S_OK);
  _variant_t type;
  // put_Type keeps the type as text in CR_REF_TYPE, the same text that a stored record carries.
  ASSERT_EQ(attachment->get_Field(CComBSTR(u"CR_REF_TYPE"), &type), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(type)), u"File");
  ASSERT_EQ(attachment->put_FileName(CComBSTR(u"C:\\local\\a.txt")), S_OK) << "a new file takes its local path";
}

TEST_F(AttachmentEntityTest, TheFieldRulesOfAStoredAttachment) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, kStoredFile);
  ASSERT_TRUE(file);
  _variant_t value;
  // The same field could be written and read on a new attachment; once stored, both directions are
  // refused.
  EXPECT_EQ(file->put_Field(CComBSTR(u"CR_BASENAME"), _variant_t(u"x")), KX_HR(0x80041790u));
  EXPECT_EQ(Error(), u"Field exists only for virtual object.");
  EXPECT_EQ(file->get_Field(CComBSTR(u"CR_BASENAME"), &value), KX_HR(0x80041790u));
  EXPECT_EQ(Error(), u"Field exists only for virtual object.");
  // One name is in capitals and one in lower case, so the rule has to hold without regard to case.
  for (const char16_t* fixed : {u"CR_REFERENCE", u"cr_ref_type"}) {
    SCOPED_TRACE(KxToUtf8(fixed));
    EXPECT_EQ(file->put_Field(CComBSTR(fixed), _variant_t(u"x")), E_NOTIMPL);
  }
  // The file already has this type, yet the call is refused: setting an equal value is not let
  // through as no change.
  EXPECT_EQ(file->put_Type(KxATT_FILE), KX_HR(0x800405B7u));
  EXPECT_EQ(Error(), u"Attachment type cannot be changed.");
  EXPECT_EQ(file->put_FileName(CComBSTR(u"b.txt")), KX_HR(0x800405B8u));
  EXPECT_EQ(Error(), u"File name cannot be changed.");
  // The stored record has no CR_ORIGNAME. The value is BUG_42_a.txt without its prefix, so a.txt.
  ASSERT_EQ(file->get_Field(CComBSTR(u"CR_ORIGNAME"), &value), S_OK) << KxToUtf8(Error());
  EXPECT_EQ(kxtest::Text(CBstr(value)), u"a.txt");
  // The description asks the owner first.
  owner_.events.clear();
  // Clearing the events first leaves just those of the next call, so the single BG_ATTACHMENT
  // below proves that the owner was asked once.
  owner_.refuse = true;
  EXPECT_EQ(file->put_Description(CComBSTR(u"new")), KX_HR(0x80040514u));
  EXPECT_EQ(Error(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(OwnerEvents(18), (std::vector<std::u16string>{u"BG_ATTACHMENT"}));
  owner_.refuse = false;
  ASSERT_EQ(file->put_Description(CComBSTR(u"new")), S_OK) << KxToUtf8(Error());
  // A stored link's address stays.
  CComPtr<IAttachment3> link = Stored(factory_, 4, kStoredLink);
  ASSERT_TRUE(link);
  // A link is refused with E_NOTIMPL, where a stored file answers with its own error and text.
  EXPECT_EQ(link->put_FileName(CComBSTR(u"http://other")), E_NOTIMPL);
}

TEST_F(AttachmentEntityTest, AStoredAttachmentsChangesArePostedWithTheOwner) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, kStoredFile);
  ASSERT_TRUE(file);
  // The change comes first, so that Post has something to send.
  ASSERT_EQ(file->put_Description(CComBSTR(u"new")), S_OK) << KxToUtf8(Error());
  Server().Enqueue("SetAttachmentValue", kxtest::TextAnswer(kxtest::WriteFieldRecord({})));
  ASSERT_EQ(file->Post(), S_OK) << KxToUtf8(Error());
  const std::vector<FieldItems> posted = Requests("SetAttachmentValue");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(ValueOf(posted[0], "TABLE"), "BUG");
  // The request carries the bare 42, although the factory was given the owner's full key text.
  EXPECT_EQ(ValueOf(posted[0], "KEY"), "42");
  EXPECT_EQ(ValueOf(posted[0], "ID"), "3");
  // Reading names the owner by the same table and number as posting does.
  const std::vector<FieldItems> read = Requests("GetAttachmentValue");
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(ValueOf(read[0], "TABLE"), "BUG");
  EXPECT_EQ(ValueOf(read[0], "KEY"), "42");
  // The post of a stored one that is not new sends nothing more through PostVirtual.
  CComPtr<_IAttachment2> hidden;
  ASSERT_EQ(file->QueryInterface(KxIidOf<_IAttachment2>(), reinterpret_cast<void**>(&hidden)), S_OK);
  EXPECT_EQ(hidden->PostVirtual(VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(Requests("SetAttachmentValue").size(), 1u);
}

TEST_F(AttachmentEntityTest, ANewAttachmentIsNotLocked) {
  CComPtr<IAttachment3> attachment = NewAttachment(factory_);
  ASSERT_TRUE(attachment);
  // Starts as true, so the false below must have been written by LockObject. Having no stored
  // record to lock is told by S_FALSE, not by an error, and no request goes out.
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(attachment->LockObject(&locked), S_FALSE);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);
}

TEST_F(AttachmentEntityTest, RenameChecksBeforeItSendsAndTheNextReadTakesTheReply) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, kStoredFile);
  CComPtr<IAttachment3> link = Stored(factory_, 4, kStoredLink);
  CComPtr<IAttachment3> fresh = NewAttachment(factory_);
  ASSERT_TRUE(file && link && fresh);
  // Each row breaks one condition and leaves the rest in order, so the result and text belong to
  // that condition. The table borrows the attachments' plain pointers; the smart pointers above
  // hold them for the whole test. A blank name and a forbidden character share one code and differ
  // in their text alone.
  const struct {
    const char* name;
    IAttachment3* attachment;
    const char16_t* newName;
    bool permitted, ownerRefuses;
    HRESULT result;
    std::u16string text;
  } refused[] = {
      {"no modify right", file, u"b.txt", false, false, KX_HR(0x80040514u),
       u"You do not have the required permissions to execute this action."},
      {"a new attachment", fresh, u"b.txt", true, false, KX_HR(0x800405B7u),
       u"The attachment was not uploaded to the server. Cannot rename the attachment in this state"},
      {"the owner refuses", file, u"b.txt", true, true, KX_HR(0x80040514u),
       u"You do not have the required permissions to execute this action."},
      {"a link", link, u"b.txt", true, false, KX_HR(0x800405B7u), u"Attachment type cannot be changed."},
      {"a blank name", file, u"", true, false, KX_HR(0x800405B7u), u"New name may not be a blank string."},
      {"a slash", file, u"a/b", true, false, KX_HR(0x800405B7u),
       u"A file name cannot contain any of the following characters:\n/\\:*?\"<>|."},
      {"a bar", file, u"a|b", true, false, KX_HR(0x800405B7u),
       u"A file name cannot contain any of the following characters:\n/\\:*?\"<>|."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Both switches are set again on each pass, so the refusal of one row cannot leak into the
    // next.
    permissions.modifyPermitted = c.permitted;
    owner_.refuse = c.ownerRefuses;
    EXPECT_EQ(c.attachment->Rename(CComBSTR(c.newName)), c.result);
    EXPECT_EQ(Error(), c.text);
  }
  // None of the seven refusals may reach the server, which would otherwise have renamed the file.
  EXPECT_EQ(Server().CallCount("RenameAttachment"), 0u);

  // The last row leaves these values already; setting them again keeps this part independent of
  // the table's order.
  permissions.modifyPermitted = true;
  owner_.refuse = false;
  // The reply nests a second field record under FIELDS, and its CR_REFERENCE is the full new
  // reference with the table prefix.
  Server().Enqueue("RenameAttachment",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord(
                       {{"FIELDS", kxtest::WriteFieldRecord({{"CR_REFERENCE", "BUG_42_b.txt"}})}})));
  ASSERT_EQ(file->Rename(CComBSTR(u"b.txt")), S_OK) << KxToUtf8(Error());
  const std::vector<FieldItems> sent = Requests("RenameAttachment");
  ASSERT_EQ(sent.size(), 1u);
  // NEW_NAME goes out just as the caller gave it. The prefix appears in the reply, not in the
  // request.
  EXPECT_EQ(sent[0], (FieldItems{{"TABLE", "BUG"}, {"KEY", "42"}, {"ID", "3"}, {"NEW_NAME", "b.txt"}}));
  CComBSTR name;
  // Asks for the stored text, so it must now show the reply's BUG_42_b.txt in place of the old
  // BUG_42_a.txt.
  ASSERT_EQ(file->get_Name(0, &name), S_OK) << KxToUtf8(Error());
  EXPECT_EQ(std::u16string(name), u"BUG_42_b.txt");
}

TEST_F(AttachmentEntityTest, CopyingToAResourceNamesTheFileOnlyWhenGivenAndTellsAnExistingTarget) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, kStoredFile);
  ASSERT_TRUE(file);
  CComPtr<_IAttachment2> hidden;
  ASSERT_EQ(file->QueryInterface(KxIidOf<_IAttachment2>(), reinterpret_cast<void**>(&hidden)), S_OK);
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation passes an optional argument that was left
  // out. The plain VARIANT owns nothing and needs no clearing.
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  // One answer is queued for each call, in the order of the calls.
  Server().Enqueue("CopyAttachmentToResource", kxtest::TextAnswer(""));
  ASSERT_EQ(hidden->copyToResource(9, missing), S_OK) << KxToUtf8(Error());
  Server().Enqueue("CopyAttachmentToResource", kxtest::TextAnswer(""));
  ASSERT_EQ(hidden->copyToResource(9, _variant_t(u"r.txt")), S_OK) << KxToUtf8(Error());
  const std::vector<FieldItems> sent = Requests("CopyAttachmentToResource");
  ASSERT_EQ(sent.size(), 2u);
  // The whole record is compared, so a file name field sent empty would fail here as well as one
  // sent with a value.
  EXPECT_EQ(sent[0], (FieldItems{{"TABLE", "BUG"}, {"KEY", "42"}, {"ATTACH_ID", "3"}, {"RSC_ID", "9"}}));
  EXPECT_EQ(ValueOf(sent[1], "RSC_FILE_NAME"), "r.txt");

  // The server sends the text "No resource." in both rows. For 0x8004200D the attachment puts its
  // own text about the existing target; the other code keeps the server's.
  const struct {
    uint32_t serverCode;
    HRESULT result;
    std::u16string text;
  } failures[] = {
      {0x8004200Du, KX_HR(0x8004200Du), u"A file or folder with that name already exists in the resource."},
      {0x80040405u, KX_HR(0x80040405u), u"No resource."},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.serverCode);
    // The codes have their top bit set, so the cast turns them into the negative 32-bit numbers
    // that an HRESULT holds.
    Server().Enqueue("CopyAttachmentToResource",
                     {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(f.serverCode), "No resource.")}});
    EXPECT_EQ(hidden->copyToResource(9, missing), f.result);
    // Looks for the text inside the description, which may carry more around it.
    EXPECT_NE(Error().find(f.text), std::u16string::npos);
  }
}

TEST_F(AttachmentEntityTest, AStoredFilesLocalPathStaysInTheAttachmentFolder) {
  // The local folder depends on the table as well as on the owner's key.
  const std::u16string cache =
      kxtest::Text(project_->GetAttachmentCachePath(ServerLink(), CBstr(u"BUG"), CBstr(ownerKey_.c_str())));
  // A stored reference must be a bare file name. The refused ones step up a folder, name a drive
  // or a network share, hold a slash, or are relative to a drive as c:x.txt is; joined to the
  // folder, they could lead out of it or into a subfolder.
  const struct {
    const char* reference;
    bool valid;
  } cases[] = {{"BUG_42_a.txt", true}, {"..\\x", false},    {"..", false},       {"C:\\x", false},
               {"\\\\h\\s\\x", false}, {"a/b.txt", false}, {"c:x.txt", false}};
  LONG id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // Raising the id first gives the seven attachments the numbers 11 to 17, so no two cases share
    // a record.
    CComPtr<IAttachment3> file = Stored(factory_, ++id, {{"CR_REFERENCE", c.reference}, {"CR_REF_TYPE", "File"}});
    ASSERT_TRUE(file);
    CComBSTR path;
    if (c.valid) {
      ASSERT_EQ(file->get_FileName(&path), S_OK) << KxToUtf8(Error());
      // The local file keeps the prefix: the path ends in BUG_42_a.txt, not a.txt.
      EXPECT_EQ(std::u16string(path), cache + u"\\" + KxFromUtf8(c.reference));
    } else {
      EXPECT_EQ(file->get_FileName(&path), KX_HR(0x800405B7u));
      EXPECT_EQ(Error(), u"Invalid attachment file name.");
      // On refusal the result stays null as well, so a caller has no path to use by mistake.
      EXPECT_FALSE(path);
    }
  }
}

TEST_F(AttachmentEntityTest, TheServerFileIsInTheRepositorysAttachmentFolder) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, kStoredFile);
  ASSERT_TRUE(file);
  CComBSTR server;
  ASSERT_EQ(file->get_ServerFileName(&server), S_OK) << KxToUtf8(Error());
  // The server's file also keeps its full reference, in the attach folder below the path that
  // GetDirectoryPath(0) gives.
  EXPECT_EQ(std::u16string(server), kxtest::Text(project_->GetDirectoryPath(0)) + u"\\attach\\BUG_42_a.txt");
}

TEST_F(AttachmentEntityTest, TheStorageOfAnAttachmentIsTheFactorysPointedAtItsFolders) {
  // The maker has to be in place before the factory is made. SetUp made factory_ earlier, so this
  // test makes a factory of its own.
  InstallStorageMaker();
  CComPtr<IAttachmentFactory> factory = FactoryOf(2, u"BUG", ownerKey_);
  ASSERT_TRUE(factory);
  CComPtr<IAttachment3> attachment = NewAttachment(factory);
  ASSERT_TRUE(attachment);
  CComPtr<IDispatch> storage;
  ASSERT_EQ(attachment->get_AttachmentStorage(&storage), S_OK) << KxToUtf8(Error());
  // Exactly one storage was made for the factory and the attachment together.
  ASSERT_EQ(made_.size(), 1u);
  // The cast brings the fake to its IDispatch pointer, so that both sides name the same interface
  // of one object.
  EXPECT_EQ(storage.p, static_cast<IDispatch*>(made_[0].p));
  std::u16string cache =
      kxtest::Text(project_->GetAttachmentCachePath(ServerLink(), CBstr(u"BUG"), CBstr(ownerKey_.c_str())));
  // The client side is the folder of this owner, while the server side below is the repository's
  // common attach folder.
  EXPECT_EQ(made_[0]->clientPath, cache);
  EXPECT_EQ(made_[0]->serverPath, kxtest::Text(project_->GetDirectoryPath(0)) + u"\\attach");
}

TEST_F(AttachmentEntityTest, TheAttachmentFollowsItsOwnersKeyAndTellsItWhatWasAdded) {
  CComPtr<IAttachment3> attachment = NewAttachment(factory_);
  ASSERT_TRUE(attachment);
  CKxBaseAttachment& data = Data(attachment);
  CRemApiLinkXPtr link(ServerLink());
  const std::u16string newKey = BugKey(43);
  // The payload carries the owner's new key as text; the attachment must take it over in place of
  // the key for bug 42.
  CNotifyPayload stored{9, CBstr(newKey.c_str())};
  EXPECT_EQ(data.OnNotify(stored, &link), S_OK);
  _variant_t key;
  ASSERT_EQ(attachment->get_Field(CComBSTR(u"CR_KEY_1"), &key), S_OK);
  EXPECT_EQ(kxtest::Text(CBstr(key)), newKey);
  // The key is held to be the same by both ways of reading it, the CR_KEY_1 field and OwnerKey.
  EXPECT_EQ(kxtest::Text(data.OwnerKey()), newKey);

  // The owner of the old key hears which kind of attachment was added.
  CComPtr<IAttachment3> other = NewAttachment(factory_);
  // A second attachment is needed because the first one now belongs to bug 43, while this one
  // still has the key its factory was given.
  ASSERT_TRUE(other);
  // A request without SUBTYPE counts as SUBTYPE 0. SUBTYPE 1 is told through another event with
  // its own text, and SUBTYPE 2 is told to nobody, though the call still succeeds.
  const struct {
    const char* request;
    LONG event;
    std::vector<std::u16string> told;
  } cases[] = {{"{\n}", 4, {u"Attachment Added"}},
               {"{\nSUBTYPE:0\n}", 4, {u"Attachment Added"}},
               {"{\nSUBTYPE:1\n}", 23, {u"Rich Content Added"}},
               {"{\nSUBTYPE:2\n}", 4, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    owner_.events.clear();
    EXPECT_EQ(Data(other).NotifyAttachmentAdded(CBstr(KxFromUtf8(c.request).c_str()), link), S_OK);
    EXPECT_EQ(OwnerEvents(c.event), c.told);
    // The total catches events told under another number, which the filter by c.event would miss;
    // for SUBTYPE 2 it must be 0.
    EXPECT_EQ(owner_.events.size(), c.told.size()) << "nothing else is told";
  }
}

TEST_F(AttachmentEntityTest, AStoredAttachmentLocksByItsNumberAndItsDirectLinkIsItsReference) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, kStoredFile);
  ASSERT_TRUE(file);
  const FieldItems state = {
      {"LOCKED", "Y"}, {"LK_USER", "alice"}, {"LK_CLIENT_MACHINE_NAME", "alice-pc"}, {"LK_LOCK_TIME_OUT", "1"}};
  // The lock state comes nested under the type and the number joined, here CROS_REF_3. LOCKED with
  // Y is what LockObject hands back as true.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"CROS_REF_3", kxtest::WriteFieldRecord(state)}})));
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(file->LockObject(&locked), S_OK) << KxToUtf8(Error());
  EXPECT_EQ(locked, VARIANT_TRUE);
  const std::vector<FieldItems> sent = Requests("ObjectLock");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ValueOf(sent[0], "TYPE"), "CROS_REF");
  EXPECT_EQ(ValueOf(sent[0], "KEY"), "3");
  EXPECT_EQ(ValueOf(sent[0], "VERSION"), "<absent>");
  // The lock request also asks for field values. The list is searched, not compared, so other
  // fields may stand beside CR_REFERENCE.
  EXPECT_NE(ValueOf(sent[0], "FIELDS").find("CR_REFERENCE"), std::string::npos) << ValueOf(sent[0], "FIELDS");
  CComBSTR direct;
  ASSERT_EQ(file->get_DirectLink(&direct), S_OK) << KxToUtf8(Error());
  EXPECT_EQ(std::u16string(direct), u"BUG_42_a.txt") << "a name in no repository folder stays";
}

// What the attachment answers: its interfaces, error information for the eight of its own, and
// its members by name.
TEST_F(AttachmentEntityTest, TheAttachmentAnswersItsInterfacesAndErrorInformationForItsOwn) {
  CComPtr<IAttachment3> attachment = NewAttachment(factory_);
  ASSERT_TRUE(attachment);
  for (const IID& iid : {KxIidOf<IAttachment>(), KxIidOf<IAttachment3>(), KxIidOf<_IAttachment2>(),
                         KxIidOf<IObjectLockingSupport>(), KxIidOf<IObjectLockingSupport2>(), KxIidOf<IBaseField4>(),
                         KxIidOf<_IBaseField>()}) {
    // A new pointer for each pass, so the interface got before is released and cannot hide a
    // failed query.
    CComPtr<IUnknown> part;
    EXPECT_EQ(attachment->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK) << KxToUtf8(kxtest::GuidText(iid));
  }
  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(attachment->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&errors)), S_OK);
  // Answering an interface and vouching for its error information are separate matters:
  // IBaseField4 is given by QueryInterface above, yet the answer for it here is S_FALSE.
  const struct {
    IID iid;
    HRESULT answer;
  } cases[] = {{KxIidOf<IAttachment>(), S_OK},       {KxIidOf<IAttachment3>(), S_OK},
               {KxIidOf<IBaseField3>(), S_OK},       {KxIidOf<IBaseField2>(), S_OK},
               {KxIidOf<IBaseField>(), S_OK},        {KxIidOf<_IBaseField>(), S_OK},
               {KxIidOf<IObjectLockingSupport>(), S_OK}, {KxIidOf<_IAttachment2>(), S_OK},
               {KxIidOf<IBaseField4>(), S_FALSE},    {KxIidOf<IBaseFieldEx>(), S_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(kxtest::GuidText(c.iid)));
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(c.iid), c.answer);
  }
  CComPtr<IAttachment3> file =
      Stored(factory_, 20, {{"CR_REFERENCE", "BUG_42_a.txt"}, {"CR_REF_TYPE", "File"}, {"CR_FILE_SIZE", "12"}});
  ASSERT_TRUE(file);
  // The members are called by name through IDispatch, as a script would, which checks the names
  // and the result types too.
  EXPECT_EQ(KxDispatchCall(file, u"Type", DISPATCH_PROPERTYGET, {}), _variant_t(LONG{1}));
  // The text 12 of CR_FILE_SIZE comes back as a 64-bit number from FileSizeEx and as a LONG from
  // FileSize.
  EXPECT_EQ(KxDispatchCall(file, u"FileSizeEx", DISPATCH_PROPERTYGET, {}), _variant_t(LONGLONG{12}));
  EXPECT_EQ(KxDispatchCall(file, u"FileSize", DISPATCH_PROPERTYGET, {}), _variant_t(LONG{12}));
}

}  // namespace
