// The transfers of a stored attachment's file (Load, Data, Save), the download block list and the
// upload size limit, over the single-file storage and the scripted server.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "attachment_transfer_fixture.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "kx/com/combstr.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace {

using attachmenttest::AttachmentTransferTest;
using kxtest::FieldItems;

// Describes a stored attachment as the server's record would: type "File" and subtype "0", which
// the save test expects again as SUBTYPE in HandleAttachmentUpdate. Only the reference varies
// between the tests.
FieldItems StoredFile(const std::string& reference) {
  return {{"CR_REFERENCE", reference}, {"CR_REF_TYPE", "File"}, {"CR_REF_SUBTYPE", "0"}};
}

class StoredTransferTest : public AttachmentTransferTest {
 protected:
  static std::u16string Error() { return kxtest::TakeErrorDescription(); }
};

// Load hands back the folder, not the path of the file, so the test appends the reference to
// Cache() to find the downloaded bytes.
TEST_F(StoredTransferTest, LoadWritesTheFileIntoTheAttachmentCacheFolder) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, StoredFile("BUG_42_report.doc"));
  ASSERT_TRUE(file);
  download_ = "downloaded bytes";
  CComBSTR root;
  // The text after << is evaluated only when the check fails, so a passing check leaves the error
  // description unread.
  ASSERT_EQ(file->Load(VARIANT_TRUE, &root), S_OK) << KxToUtf8(Error());
  EXPECT_EQ(std::u16string(root), Cache());
  EXPECT_EQ(ReadLocal(Cache() + u"\\BUG_42_report.doc"), "downloaded bytes");
  const std::vector<FieldItems> sent = Requests("DownloadRepositoryFiles");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ValueOf(sent[0], "ROOT"), KxToUtf8(RepositoryAttach()));
  // FILES holds a whole field record packed into one value, so it is unpacked before its NAME and
  // IS_DIR are compared.
  EXPECT_EQ(kxtest::ReadFieldRecord(ValueOf(sent[0], "FILES")),
            (FieldItems{{"NAME", "BUG_42_report.doc"}, {"IS_DIR", "N"}}));
  EXPECT_EQ(ValueOf(sent[0], "IS_ZIP"), "N");

  // A second download replaces the file.
  download_ = "new";
  ASSERT_EQ(file->Load(VARIANT_FALSE, &root), S_OK) << KxToUtf8(Error());
  // "new" is 3 bytes over the earlier 16, so a file that was overwritten without being cut would
  // show leftover text here.
  EXPECT_EQ(ReadLocal(Cache() + u"\\BUG_42_report.doc"), "new");
}

// Two attachments are asked for their data but one download is counted: the web address fails for
// want of a storage object before the server is called, and its output variant stays VT_EMPTY.
TEST_F(StoredTransferTest, DataIsTheDownloadedFilesTextAndOnlyFilesHaveData) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, StoredFile("BUG_42_note.txt"));
  CComPtr<IAttachment3> link = Stored(factory_, 4, {{"CR_REFERENCE", "http://h/x"}, {"CR_REF_TYPE", "Internet Web Address"}});
  ASSERT_TRUE(file && link);
  // The bytes C3 A9 are one character, U+00E9, so 3 bytes become a text of 2 characters. The z
  // also ends the hex escape; a hex digit in its place would be read as part of it.
  download_ = "\xC3\xA9z";  // 3 bytes of UTF-8
  _variant_t data;
  ASSERT_EQ(file->get_Data(&data), S_OK) << KxToUtf8(Error());
  ASSERT_EQ(data.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(data.bstrVal), u"\u00E9z");
  _variant_t none;
  EXPECT_EQ(link->get_Data(&none), attachmenttest::kNoStorage);
  EXPECT_EQ(Error(), u"The Factory failed to create attachment storage object.");
  EXPECT_EQ(none.vt, VT_EMPTY);
  EXPECT_EQ(Server().CallCount("DownloadRepositoryFiles"), 1u);
}

TEST_F(StoredTransferTest, SaveUploadsTheCachedFileAndTellsTheServer) {
  CComPtr<IAttachment3> file = Stored(factory_, 3, StoredFile("BUG_42_report.doc"));
  ASSERT_TRUE(file);
  // Save takes the file from the owner's cache folder under the attachment's reference, so it has
  // to lie there before the call.
  WriteLocal(Cache() + u"\\BUG_42_report.doc", "changed");
  ASSERT_EQ(file->Save(VARIANT_TRUE), S_OK) << KxToUtf8(Error());
  const std::vector<kxtest::ServerCall> uploads = Server().CallsOf("UploadRepositoryFiles");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].uploadedFile, "changed");
  const FieldItems upload = Requests("UploadRepositoryFiles")[0];
  EXPECT_EQ(ValueOf(upload, "NAME"), "BUG_42_report.doc");
  EXPECT_EQ(ValueOf(upload, "ROOT"), KxToUtf8(RepositoryAttach()));
  const std::vector<FieldItems> told = Requests("HandleAttachmentUpdate");
  ASSERT_EQ(told.size(), 1u);
  // The server is told which attachment changed by the owner's table and key plus the attachment's
  // own id, 3, as given to Stored.
  EXPECT_EQ(told[0], (FieldItems{{"TABLE", "BUG"}, {"KEY", "42"}, {"ID", "3"}, {"SUBTYPE", "0"}}));

  // A file over the limit is not sent; a missing one is an error, not a success.
  WriteLocal(Cache() + u"\\BUG_42_report.doc", std::string(1025, 'x'));
  // The limit is 1 kilobyte, so 1025 bytes is one too many.
  EXPECT_EQ(file->Save(VARIANT_TRUE), attachmenttest::kTooLarge);
  EXPECT_EQ(Error(), u"File exceeds permitted size.");
  CComPtr<IAttachment3> missing = Stored(factory_, 5, StoredFile("BUG_42_gone.doc"));
  ASSERT_TRUE(missing);
  // 0x80070002 is the Windows error "file not found" wrapped as an HRESULT; nothing was written
  // for BUG_42_gone.doc.
  EXPECT_EQ(missing->Save(VARIANT_TRUE), KX_HR(0x80070002u));
  // Both counts still stand at 1 after three saves, so a refused save neither uploads nor reports
  // an update.
  EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), 1u);
  EXPECT_EQ(Server().CallCount("HandleAttachmentUpdate"), 1u);
}

TEST_F(StoredTransferTest, ANewAttachmentIsNeitherLoadedNorSaved) {
  // NewOfType sets the fields but does not post, so the attachment is still virtual. The local
  // file is not created, because both calls must fail before they need it.
  CComPtr<IAttachment3> fresh = NewOfType(KxATT_FILE, u"C:\\in\\a.txt");
  ASSERT_TRUE(fresh);
  CComBSTR root;
  EXPECT_EQ(fresh->Load(VARIANT_TRUE, &root), attachmenttest::kInvalidRequest);
  EXPECT_EQ(Error(), u"Virtual attachment cannot be loaded.");
  EXPECT_EQ(fresh->Save(VARIANT_TRUE), attachmenttest::kInvalidRequest);
  EXPECT_EQ(Error(), u"Virtual attachment cannot be saved.");
  EXPECT_EQ(Server().CallCount("DownloadRepositoryFiles") + Server().CallCount("UploadRepositoryFiles"), 0u);
}

// The block list " exe; .bat ;; ": entries trimmed, the dot dropped, compared ignoring case, for
// Data as for Load; a reference that is no plain file name is never a local file name.
TEST_F(StoredTransferTest, TheBlockListAndBadReferencesStopDownloadsOfLoadAndData) {
  const struct {
    const char* reference;
    HRESULT result;
    // A null text means that only the result is checked. The first message names report.exe for
    // BUG_42_report.exe: the user sees the name without the owner's prefix.
    const char16_t* text;
  } cases[] = {
      {"BUG_42_report.exe", attachmenttest::kBlockedType,
       u"Filename <report.exe> has an attachment file type that cannot be downloaded. Contact your project or site "
       u"administrator"},
      {"BUG_42_X.EXE", attachmenttest::kBlockedType, nullptr},
      {"BUG_42_y.bat", attachmenttest::kBlockedType, nullptr},
      {"..\\up.txt", attachmenttest::kInvalidRequest, u"Invalid attachment file name."},
      {"BUG_42_a.txt", S_OK, nullptr},
      {"BUG_42_noext", S_OK, nullptr},
  };
  // The six cases use the ids 10 to 15, so none of them meets the attachment of an earlier case.
  LONG id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // Clearing the recorded calls makes the count at the end of the loop belong to this case
    // alone.
    Server().ClearCalls();
    CComPtr<IAttachment3> file = Stored(factory_, id++, StoredFile(c.reference));
    ASSERT_TRUE(file);
    CComBSTR root;
    EXPECT_EQ(file->Load(VARIANT_TRUE, &root), c.result);
    if (c.text) {
      EXPECT_EQ(Error(), c.text);
    }
    _variant_t data;
    EXPECT_EQ(file->get_Data(&data), c.result);
    // Load and Data each download once, which makes 2: Data does not reuse the file that Load has
    // just fetched. A refused name costs no server call at all.
    EXPECT_EQ(Server().CallCount("DownloadRepositoryFiles"), c.result == S_OK ? 2u : 0u);
  }
}

TEST_F(StoredTransferTest, AnOwnerCheckedOutUploadsIntoItsCheckOutFolder) {
  // The check-out path changes only the server side of the transfer: ROOT becomes C:\co plus
  // \_AttachRep in place of the repository's attach folder, while the file is still read from the
  // usual cache folder.
  CComPtr<IAttachment3> file = Stored(factory_, 3, {{"CR_REFERENCE", "BUG_42_report.doc"}, {"CR_REF_TYPE", "File"},
                                                   {"CROS_REF_CKOUT_PATH", "C:\\co"}});
  ASSERT_TRUE(file);
  WriteLocal(Cache() + u"\\BUG_42_report.doc", "x");
  ASSERT_EQ(file->Save(VARIANT_TRUE), S_OK) << KxToUtf8(Error());
  ASSERT_EQ(Requests("UploadRepositoryFiles").size(), 1u);
  EXPECT_EQ(ValueOf(Requests("UploadRepositoryFiles")[0], "ROOT"), "C:\\co\\_AttachRep");
}

TEST_F(StoredTransferTest, AStorageOfAnOwnerThatRefusesChangesSavesNothing) {
  // The refusal is switched on before a second factory is made, rather than on factory_, which
  // SetUp has already built.
  owner_.refuse = true;
  CComPtr<IAttachmentFactory> readOnly = FactoryOf(2, u"BUG", ownerKey_);
  ASSERT_TRUE(readOnly);
  CComPtr<IDispatch> made;
  ASSERT_EQ(readOnly->get_AttachmentStorage(&made), S_OK) << KxToUtf8(Error());
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IExtendedStorage>(), reinterpret_cast<void**>(&storage)), S_OK);
  WriteLocal(u"C:\\in\\a.txt", "x");
  ASSERT_EQ(storage->put_ClientPath(CComBSTR(u"C:\\in")), S_OK);
  // The storage answers S_OK although it sends nothing, so a caller cannot learn from the result
  // that the save was skipped; the call count shows it.
  EXPECT_EQ(storage->Save(CComBSTR(u"<a.txt>"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), 0u);
}

// The size check itself: the limit of 1 kilobyte over files, addresses and missing files.
TEST_F(StoredTransferTest, TheUploadLimitIsKilobytesAndAnAddressHasNoSize) {
  WriteLocal(u"C:\\in\\1024.bin", std::string(1024, 'x'));
  WriteLocal(u"C:\\in\\1025.bin", std::string(1025, 'x'));
  // 1024 bytes is exactly the limit and passes, 1025 does not. The check also lets a missing file
  // through: reporting that is left to the transfer, as the error 0x80070002 from Save shows.
  const struct {
    const char16_t* path;
    HRESULT result;
  } cases[] = {{u"C:\\in\\1024.bin", S_OK},
               {u"C:\\in\\1025.bin", attachmenttest::kTooLarge},
               {u"http://x", S_OK},
               {u"C:\\in\\missing.bin", S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.path));
    EXPECT_EQ(Global::CheckAttachmentUploadSize(CBstr(c.path), ServerLink(), GUID_NULL), c.result);
  }
}

// Limits that mean none: a file of 2 megabytes passes.
class UploadWithoutLimitTest : public AttachmentTransferTest, public testing::WithParamInterface<const char16_t*> {
 protected:
  // The map replaces the base fixture's entirely, so these tests run without the download block
  // list as well as with another limit.
  std::map<std::u16string, std::u16string> SiteParameters() const override {
    return {{u"UPLOAD_ATTACH_MAX_SIZE", GetParam()}};
  }
};

TEST_P(UploadWithoutLimitTest, AnyFilePasses) {
  // 2 * 1024 * 1024 is 2097152 bytes, 2048 times the limit of the base fixture, so falling back to
  // 1 kilobyte would be noticed.
  WriteLocal(u"C:\\in\\big.bin", std::string(2 * 1024 * 1024, 'x'));
  EXPECT_EQ(Global::CheckAttachmentUploadSize(CBstr(u"C:\\in\\big.bin"), ServerLink(), GUID_NULL), S_OK);
}

// Zero, a negative number, plain text and a number too large for 64 bits (20 nines) all have to
// count as no limit, neither as an error nor as a tiny one.
INSTANTIATE_TEST_SUITE_P(NoLimit, UploadWithoutLimitTest,
                         testing::Values(u"", u"0", u"-5", u"abc", u" ", u"99999999999999999999"));

}  // namespace
