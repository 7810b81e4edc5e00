/*
 * Gives the attachment tests a link, a factory and local files for moving attachment files to and
 * from the scripted server. SetUp runs the base fixture first, then installs the storage maker,
 * registers the answers of four server calls and builds factory_ last. The login takes its limits
 * from the virtual SiteParameters, so a derived fixture changes them by overriding that one
 * method. Tests place and inspect files with WriteLocal and ReadLocal, and set download_ to choose
 * what the next download delivers.
 */
#include "attachment_transfer_fixture.h"

#include "connection/project_data.h"
#include "defects/attachments/single_file_storage.h"
#include "kx/files.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/helpers/helper_services.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace attachmenttest {

kxtest::ServerLinkOptions AttachmentTransferTest::Options() const {
  kxtest::ServerLinkOptions options = AttachmentTest::Options();
  options.siteParameters = SiteParameters();
  return options;
}

std::map<std::u16string, std::u16string> AttachmentTransferTest::SiteParameters() const {
  return {{u"UPLOAD_ATTACH_MAX_SIZE", u"1"}, {u"FILE_EXTENSION_BLACK_LIST_DOWNLOAD", u" exe; .bat ;; "}};
}

void AttachmentTransferTest::SetUp() {
  AttachmentTest::SetUp();
  // A failed ASSERT in the base SetUp leaves only that function, so without this test the set-up
  // would go on over a half-built fixture.
  if (HasFatalFailure()) return;
  // As the module entry installs it (the fixture's seam guard puts back what was there).
  Global::SetExtendedStorageMaker(&Global::MakeSingleFileRepositoryStorage);
  Server().SetCallHandler("UploadRepositoryFiles", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  // The handler captures the fixture and reads download_ at each call, so a test may change the
  // bytes between two downloads; a copy taken here would stay at "abc".
  Server().SetCallHandler("DownloadRepositoryFiles", [this](const kxtest::ServerCall&) {
    kxtest::WireAnswer answer = kxtest::TextAnswer("");
    answer.download = kxtest::Download{.bytes = download_};
    return answer;
  });
  Server().SetCallHandler("HandleAttachmentUpdate", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  Server().SetCallHandler("DeleteAttachment", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "7"}}));
  });
  factory_ = FactoryOf(2, u"BUG", ownerKey_);
  ASSERT_TRUE(factory_);
}

void AttachmentTransferTest::TearDown() {
  factory_ = nullptr;
  AttachmentTest::TearDown();
}

void AttachmentTransferTest::WriteLocal(const std::u16string& path, const std::string& bytes) {
  const CBstr file(path.c_str());
  // CreateFileW makes the file but not the folders above it, so the folder path has to exist
  // first.
  CreateFolderPath(GetFolderFromPath(file));
  // CREATE_ALWAYS empties an existing file, so a shorter text written over a longer one leaves no
  // tail behind.
  HANDLE handle = CreateFileW(file.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << KxToUtf8(path);
  DWORD written = 0;
  // Empty bytes skip the write and leave a file of length 0. EXPECT rather than ASSERT lets a
  // failed write still reach CloseHandle.
  EXPECT_TRUE(bytes.empty() || WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(handle);
}

std::string AttachmentTransferTest::ReadLocal(const std::u16string& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "<missing>";
  // One read fetches at most 65536 bytes (1 << 16), and resize then cuts the buffer to what
  // arrived: a file holding "abc" gives 3 bytes.
  std::string bytes(1 << 16, '\0');
  DWORD read = 0;
  if (!ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(handle);
  bytes.resize(read);
  return bytes;
}

std::u16string AttachmentTransferTest::RepositoryAttach() {
  return kxtest::Text(project_->GetDirectoryPath(0)) + u"\\attach";
}

std::u16string AttachmentTransferTest::Cache() {
  return kxtest::Text(project_->GetAttachmentCachePath(ServerLink(), CBstr(u"BUG"), CBstr(ownerKey_.c_str())));
}

void AttachmentTransferTest::AnswerCreate(const FieldItems& items) {
  Server().Enqueue("CreateAttachment", kxtest::TextAnswer(kxtest::WriteFieldRecord(items)));
}

CComPtr<IAttachment3> AttachmentTransferTest::NewOfType(LONG type, const char16_t* reference) {
  CComPtr<IAttachment3> attachment = NewAttachment(factory_);
  if (!attachment) return attachment;
  // ASSERT macros return void and do not compile in a function that returns a value, so a failure
  // here is recorded and the attachment is still handed back.
  EXPECT_EQ(attachment->put_Type(type), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(attachment->put_FileName(CComBSTR(reference)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(attachment->put_Description(CComBSTR(u"the report")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  return attachment;
}

HRESULT AttachmentTransferTest::PostNew(IAttachment3* attachment, VARIANT_BOOL async) {
  CComPtr<_IAttachment2> hidden;
  EXPECT_EQ(attachment->QueryInterface(KxIidOf<_IAttachment2>(), reinterpret_cast<void**>(&hidden)), S_OK);
  return hidden ? hidden->PostVirtual(async) : E_NOINTERFACE;
}

std::u16string AttachmentTransferTest::Reference(IAttachment3* attachment) {
  _variant_t value;
  EXPECT_EQ(attachment->get_Field(CComBSTR(u"CR_REFERENCE"), &value), S_OK);
  // Anything but a string becomes the marker instead of being converted, so a comparison with the
  // expected reference fails visibly.
  return value.vt == VT_BSTR ? kxtest::Text(CBstr(value)) : u"<not text>";
}

bool AttachmentTransferTest::IsNew(IAttachment3* attachment) {
  VARIANT_BOOL isNew = VARIANT_FALSE;
  EXPECT_EQ(attachment->get_Virtual(&isNew), S_OK);
  return isNew != VARIANT_FALSE;
}

}  // namespace attachmenttest
