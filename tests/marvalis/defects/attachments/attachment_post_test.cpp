// The post of a new attachment and the factory's immediate create: the create request, the upload
// of the file sent under the server's name, the owner's events, and the answers that must not
// change a local file or leave a row without its file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attachment_transfer_fixture.h"
#include "kx/com/combstr.h"
#include "kx/safearray.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace {

using attachmenttest::AttachmentTransferTest;
using kxtest::FieldItems;

constexpr char16_t kLocalFile[] = u"C:\\in\\report.doc";
const std::string kFileBytes = "the report's bytes";

// Covers both ways to create an attachment: posting one that was made new and then filled in, and
// AddItem with item data, which creates the row at once and fetches it back. The helpers build the
// item data and script that fetch.
class AttachmentPostTest : public AttachmentTransferTest {
 protected:
  static std::u16string Error() { return kxtest::TakeErrorDescription(); }
  // ValueOf gives "<absent>" for an item the record lacks, so an item that is present but empty
  // still counts as there.
  static bool Has(const FieldItems& record, const std::string& name) { return ValueOf(record, name) != "<absent>"; }

  // Array(path, flag, ...) as AddItem's item data.
  static _variant_t ItemArray(const std::vector<_variant_t>& elements) {
    // The array starts at index 0 and holds variants: path, flag, description and subtype, in that
    // order, as far as the caller gives them.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    // SafeArrayPutElement copies the variant, so the caller's vector may go away afterwards. The
    // const_cast only satisfies the API's parameter type.
    for (LONG index = 0; index < static_cast<LONG>(elements.size()); ++index)
      SafeArrayPutElement(array, &index, const_cast<_variant_t*>(&elements[static_cast<size_t>(index)]));
    // The variant takes over the array and destroys it in its own destructor, so the array is not
    // destroyed here.
    _variant_t data;
    data.vt = VT_ARRAY | VT_VARIANT;
    data.parray = array;
    return data;
  }
  // What "GetAttachmentValue" answers when the factory fetches the created attachment.
  void AnswerFetch(LONG id, const FieldItems& fields) {
    // A later call replaces the handler, so a test that creates two attachments has to script the
    // second fetch before its AddItem.
    const kxtest::WireAnswer answer = kxtest::TextAnswer(Reply({{id, fields}}));
    Server().SetCallHandler("GetAttachmentValue", [answer](const kxtest::ServerCall&) { return answer; });
  }
};

TEST_F(AttachmentPostTest, ANewFileIsCreatedThenUploadedUnderTheServersNameAndTheOwnerTold) {
  // The subtype decides which event the owner gets: 0 sends event 4 and 1 sends event 23, each
  // with its own text.
  const struct {
    LONG subtype;
    LONG event;
    const char16_t* told;
  } cases[] = {{0, 4, u"Attachment Added"}, {1, 23, u"Rich Content Added"}};
  WriteLocal(kLocalFile, kFileBytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtype);
    // Calls and events pile up over the cases; cleared here, the counts of exactly one create and
    // one upload hold for each pass.
    Server().ClearCalls();
    owner_.events.clear();
    CComPtr<IAttachment3> attachment = NewOfType(KxATT_FILE, kLocalFile);
    ASSERT_TRUE(attachment);
    ASSERT_EQ(attachment->put_Field(CComBSTR(u"CR_REF_SUBTYPE"), _variant_t(c.subtype)), S_OK) << KxToUtf8(Error());
    // The server chooses the stored name and repeats the local path as BASE. The upload must use
    // the former as its name and the latter only as the file to read.
    AnswerCreate({{"ID", "7"}, {"MODE", "1"}, {"NEW_NAME", "BUG_42_report.doc"}, {"BASE", "C:\\in\\report.doc"}});
    ASSERT_EQ(PostNew(attachment), S_OK) << KxToUtf8(Error());

    const std::vector<FieldItems> created = Requests("CreateAttachment");
    ASSERT_EQ(created.size(), 1u);
    const FieldItems& sent = created[0];
    EXPECT_EQ(ValueOf(sent, "BASE"), "C:\\in\\report.doc");
    // NAME is the last part of the path, while BASE holds the path in full.
    EXPECT_EQ(ValueOf(sent, "NAME"), "report.doc");
    EXPECT_EQ(ValueOf(sent, "MODE"), "1");
    EXPECT_EQ(ValueOf(sent, "SUBTYPE"), std::to_string(c.subtype));
    EXPECT_EQ(ValueOf(sent, "DESC"), "the report");
    EXPECT_EQ(ValueOf(sent, "TABLE"), "BUG");
    EXPECT_EQ(ValueOf(sent, "KEY"), "42");
    EXPECT_EQ(ValueOf(sent, "METHOD"), "CREATE");
    EXPECT_FALSE(Has(sent, "SAVENAME"));
    // NEW_VALUES is a field record nested inside the request. Type and reference are kept out of
    // it, because they already travel as MODE and NAME.
    const FieldItems newValues = kxtest::ReadFieldRecord(ValueOf(sent, "NEW_VALUES"));
    EXPECT_FALSE(Has(newValues, "CR_REF_TYPE"));
    EXPECT_FALSE(Has(newValues, "CR_REFERENCE"));

    const std::vector<kxtest::ServerCall> uploads = Server().CallsOf("UploadRepositoryFiles");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].uploadedFile, kFileBytes);
    const FieldItems upload = Requests("UploadRepositoryFiles")[0];
    EXPECT_EQ(ValueOf(upload, "NAME"), "BUG_42_report.doc");
    EXPECT_EQ(ValueOf(upload, "ROOT"), KxToUtf8(RepositoryAttach()));
    EXPECT_EQ(ValueOf(upload, "IS_ZIP"), "N");
    // The value depends on when the file was written, so only its length is compared, that of a
    // date and time down to the second.
    EXPECT_EQ(ValueOf(upload, "TIME").size(), std::string("2026-12-18 12:00:00").size()) << ValueOf(upload, "TIME");

    // The local path has given way to the server's name, and the attachment no longer counts as
    // new.
    EXPECT_EQ(Reference(attachment), u"BUG_42_report.doc");
    EXPECT_FALSE(IsNew(attachment));
    EXPECT_EQ(OwnerEvents(c.event), std::vector<std::u16string>{c.told});
    EXPECT_EQ(Server().CallCount("DeleteAttachment"), 0u);
  }
}

TEST_F(AttachmentPostTest, ANewLinkIsCreatedWithItsAddressAndNothingUploaded) {
  CComPtr<IAttachment3> attachment = NewOfType(KxATT_INTERNET, u"http://x/y");
  ASSERT_TRUE(attachment);
  // A link's answer needs no NEW_NAME or BASE, since no file follows.
  AnswerCreate({{"ID", "8"}, {"MODE", "3"}});
  ASSERT_EQ(PostNew(attachment, VARIANT_TRUE), S_OK) << KxToUtf8(Error());
  const std::vector<FieldItems> created = Requests("CreateAttachment");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(ValueOf(created[0], "NAME"), "http://x/y");
  EXPECT_EQ(ValueOf(created[0], "MODE"), "3");
  // BASE names the file to upload, which a link does not have.
  EXPECT_FALSE(Has(created[0], "BASE"));
  EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), 0u);
  EXPECT_FALSE(IsNew(attachment));
  EXPECT_EQ(OwnerEvents(4), std::vector<std::u16string>{u"Attachment Added"});
}

// A server answer never names the local file uploaded nor a local name outside the attachment
// folder, and a row whose file did not arrive is deleted again: the attachment stays new.
TEST_F(AttachmentPostTest, AnAnswerThatWouldMisplaceAFileOrAFailedUploadDeletesTheRowAgain) {
  WriteLocal(kLocalFile, kFileBytes);
  // The first three answers are refused before the upload. In the last one BASE differs from the
  // local path only in its letter case and is accepted, so that the upload is tried and its
  // refusal is what fails the post.
  const struct {
    const char* name;
    FieldItems answer;
    bool uploadRefused;
    HRESULT result;
  } cases[] = {
      {"a parent folder as new name", {{"ID", "7"}, {"NEW_NAME", "..\\evil"}, {"BASE", "C:\\in\\report.doc"}}, false,
       attachmenttest::kCreateFailed},
      {"a drive path as new name", {{"ID", "7"}, {"NEW_NAME", "C:\\x"}, {"BASE", "C:\\in\\report.doc"}}, false,
       attachmenttest::kCreateFailed},
      {"another local file", {{"ID", "7"}, {"NEW_NAME", "BUG_42_f"}, {"BASE", "C:\\other\\f"}}, false,
       attachmenttest::kCreateFailed},
      {"the upload refused", {{"ID", "7"}, {"NEW_NAME", "BUG_42_report.doc"}, {"BASE", "C:\\IN\\REPORT.DOC"}}, true,
       attachmenttest::kSaveRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearCalls();
    owner_.events.clear();
    // Queued only where an upload will happen; in the other cases the answer would stay unused and
    // could meet a later upload.
    if (c.uploadRefused) {
      Server().Enqueue("UploadRepositoryFiles", {.packets = {kxtest::ErrorAnswer(1300, "refused")}});
    }
    CComPtr<IAttachment3> attachment = NewOfType(KxATT_FILE, kLocalFile);
    ASSERT_TRUE(attachment);
    AnswerCreate(c.answer);
    EXPECT_EQ(PostNew(attachment), c.result);
    EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), c.uploadRefused ? 1u : 0u);
    const std::vector<FieldItems> deleted = Requests("DeleteAttachment");
    ASSERT_EQ(deleted.size(), 1u);
    // The id from the create answer goes back in the delete request, together with the owner's
    // table and key.
    EXPECT_EQ(deleted[0], (FieldItems{{"IDS", "7"}, {"TABLE", "BUG"}, {"KEY", "42"}}));
    EXPECT_TRUE(IsNew(attachment));
    // A failed post leaves the local path as the reference, so the attachment can still find its
    // file.
    EXPECT_EQ(Reference(attachment), kLocalFile);
    EXPECT_TRUE(OwnerEvents(4).empty());
    // The drive path offered as a new name must not have become a file on the local side.
    EXPECT_EQ(ReadLocal(u"C:\\x"), "<missing>");
  }
}

TEST_F(AttachmentPostTest, TheSizeLimitStopsAnOversizedFileBeforeAnythingIsSent) {
  // The limit is inclusive: 1024 bytes pass and 1025 are refused.
  const struct {
    const char16_t* path;
    size_t size;
    HRESULT result;
  } cases[] = {{u"C:\\in\\exact.bin", 1024, S_OK}, {u"C:\\in\\over.bin", 1025, attachmenttest::kTooLarge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Server().ClearCalls();
    WriteLocal(c.path, std::string(c.size, 'x'));
    CComPtr<IAttachment3> attachment = NewOfType(KxATT_FILE, c.path);
    ASSERT_TRUE(attachment);
    if (c.result == S_OK) {
      AnswerCreate({{"ID", "7"}, {"NEW_NAME", "BUG_42_f.bin"}});
    }
    // The text after << is evaluated only when the comparison fails, so on the expected refusal
    // the description is still there for the check below.
    EXPECT_EQ(PostNew(attachment), c.result) << KxToUtf8(kxtest::TakeErrorDescription());
    if (c.result != S_OK) {
      EXPECT_EQ(Error(), u"File exceeds permitted size.");
    }
    // The size is checked before the create request, so a refused file leaves no row that would
    // have to be deleted.
    EXPECT_EQ(Server().CallCount("CreateAttachment"), c.result == S_OK ? 1u : 0u);
    EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), c.result == S_OK ? 1u : 0u);
  }
}

TEST_F(AttachmentPostTest, TheFactoryCreatesAtOnceALinkOrAnUploadedFile) {
  WriteLocal(kLocalFile, kFileBytes);
  // The row comes into being through the create answer, and the factory then fetches it under the
  // same id. Both answers have to be scripted before AddItem.
  AnswerCreate({{"ID", "8"}});
  AnswerFetch(8, {{"CR_REFERENCE", "http://x"}, {"CR_REF_TYPE", "Internet Web Address"}});
  CComPtr<IDispatch> link;
  ASSERT_EQ(factory_->AddItem(_variant_t(u"http://x"), &link), S_OK) << KxToUtf8(Error());
  ASSERT_TRUE(link);
  std::vector<FieldItems> created = Requests("CreateAttachment");
  ASSERT_EQ(created.size(), 1u);
  // The whole record is compared: a bare address becomes mode 3 with an empty description and
  // subtype 0, and the record has none of the METHOD or NEW_VALUES items of a posted attachment.
  EXPECT_EQ(created[0], (FieldItems{{"NAME", "http://x"}, {"MODE", "3"}, {"TABLE", "BUG"}, {"KEY", "42"},
                                    {"DESC", ""}, {"SUBTYPE", "0"}}));
  EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), 0u);
  EXPECT_EQ(OwnerEvents(4).size(), 1u);

  AnswerCreate({{"ID", "9"}, {"NEW_NAME", "BUG_42_report.doc"}});
  AnswerFetch(9, {{"CR_REFERENCE", "BUG_42_report.doc"}, {"CR_REF_TYPE", "File"}});
  CComPtr<IDispatch> file;
  // Path, flag 1 for a file, description "d" and subtype 1. The subtype makes the owner's event 23
  // instead of 4.
  ASSERT_EQ(factory_->AddItem(ItemArray({_variant_t(kLocalFile), _variant_t(1L), _variant_t(u"d"), _variant_t(1L)}),
                              &file),
            S_OK)
      << KxToUtf8(Error());
  ASSERT_TRUE(file);
  created = Requests("CreateAttachment");
  // The calls were not cleared after the link, so the file's request is the second one.
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1], (FieldItems{{"NAME", "report.doc"}, {"MODE", "1"}, {"TABLE", "BUG"}, {"KEY", "42"},
                                    {"DESC", "d"}, {"SUBTYPE", "1"}}));
  const std::vector<kxtest::ServerCall> uploads = Server().CallsOf("UploadRepositoryFiles");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].uploadedFile, kFileBytes);
  EXPECT_EQ(ValueOf(Requests("UploadRepositoryFiles")[0], "NAME"), "BUG_42_report.doc");
  CComPtr<IAttachment3> stored;
  ASSERT_EQ(file->QueryInterface(KxIidOf<IAttachment3>(), reinterpret_cast<void**>(&stored)), S_OK);
  EXPECT_FALSE(IsNew(stored));
  EXPECT_EQ(Reference(stored), u"BUG_42_report.doc");
  EXPECT_EQ(OwnerEvents(23).size(), 1u);
  // The client's event sink hears of the new item last, with the attachment table's name.
  EXPECT_EQ(events_.events.back(), u"OnAddItem CROS_REF");
}

TEST_F(AttachmentPostTest, TheFactoryRefusesBadItemDataBeforeItSendsAndDeletesARowLeftWithoutItsFile) {
  WriteLocal(kLocalFile, kFileBytes);
  // These stop at the item data itself. The first four elements of the five-element array are
  // acceptable, so its length alone is what fails; flag 2 and flag 7 are refused alike.
  const struct {
    const char* name;
    _variant_t data;
    HRESULT result;
    std::u16string text;
  } refusals[] = {
      {"a move", ItemArray({_variant_t(kLocalFile), _variant_t(2L)}), E_INVALIDARG, u""},
      {"an unknown flag", ItemArray({_variant_t(kLocalFile), _variant_t(7L)}), E_INVALIDARG, u""},
      {"a blank path", ItemArray({_variant_t(u"  ")}), E_INVALIDARG, u""},
      {"five elements", ItemArray({_variant_t(kLocalFile), _variant_t(1L), _variant_t(u""), _variant_t(0L), _variant_t(0L)}),
       attachmenttest::kWrongElements, u"Wrong number of array elements."},
      {"a number", _variant_t(5L), E_INVALIDARG, u""},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    kxtest::TakeErrorDescription();
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory_->AddItem(r.data, &item), r.result);
    if (!r.text.empty()) {
      EXPECT_EQ(Error(), r.text);
    }
    EXPECT_FALSE(item);
  }
  EXPECT_EQ(Server().CallCount("CreateAttachment"), 0u);

  // Here the create request is sent and its answer or the upload fails. Id 0 means that no row was
  // made, so there is nothing to take back.
  const struct {
    const char* name;
    FieldItems answer;
    bool uploadRefused;
    HRESULT result;
  } created[] = {
      {"no id", {{"ID", "0"}}, false, attachmenttest::kCreateFailed},
      {"a parent folder as new name", {{"ID", "7"}, {"NEW_NAME", "..\\evil"}}, false, attachmenttest::kCreateFailed},
      {"the upload refused", {{"ID", "7"}, {"NEW_NAME", "BUG_42_report.doc"}}, true, attachmenttest::kSaveRefused},
  };
  for (const auto& c : created) {
    SCOPED_TRACE(c.name);
    Server().ClearCalls();
    if (c.uploadRefused) {
      Server().Enqueue("UploadRepositoryFiles", {.packets = {kxtest::ErrorAnswer(1300, "refused")}});
    }
    AnswerCreate(c.answer);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory_->AddItem(ItemArray({_variant_t(kLocalFile), _variant_t(1L)}), &item), c.result);
    EXPECT_FALSE(item);
    // The first item of the answer is the ID: with "7" a row exists and one delete must follow,
    // with "0" none may.
    EXPECT_EQ(Server().CallCount("DeleteAttachment"), c.answer[0].second == "7" ? 1u : 0u);
  }
  // Neither refused data nor a row that was taken back is announced to the owner as added.
  EXPECT_TRUE(OwnerEvents(4).empty());
}

}  // namespace
