// The fixture of the attachment file transfers: the attachment tests' defect 42 with the site's
// limit of 1 kilobyte and the block list " exe; .bat ;; ", the single-file storage installed as the
// module installs it, the scripted server answering the repository transfers (uploads recorded,
// downloads answered with download_), and local files written under the platform root.
#pragma once

#include <map>
#include <string>

#include "attachment_fixture.h"

namespace attachmenttest {

// Error codes as the client sees them.
inline constexpr HRESULT kCreateFailed = KX_HR(0x8004058Du);     // 1421
inline constexpr HRESULT kBlockedType = KX_HR(0x800405B6u);      // 1462
inline constexpr HRESULT kInvalidRequest = KX_HR(0x800405B7u);   // 1463
inline constexpr HRESULT kTooLarge = KX_HR(0x800405BAu);         // 1466
inline constexpr HRESULT kNoStorage = KX_HR(0x80040632u);        // 1586
inline constexpr HRESULT kSaveRefused = KX_HR(0x80040637u);      // 1591
inline constexpr HRESULT kWrongElements = KX_HR(0x800413EFu);    // 5103

class AttachmentTransferTest : public AttachmentTest {
 protected:
  kxtest::ServerLinkOptions Options() const override;
  // The site parameters of the login.
  virtual std::map<std::u16string, std::u16string> SiteParameters() const;
  void SetUp() override;
  void TearDown() override;

  static void WriteLocal(const std::u16string& path, const std::string& bytes);
  // The file's bytes; "<missing>" when it cannot be read.
  static std::string ReadLocal(const std::u16string& path);
  // The repository's attachment folder and the owner's attachment cache folder.
  std::u16string RepositoryAttach();
  std::u16string Cache();
  // "CreateAttachment" answers one record with these items.
  void AnswerCreate(const FieldItems& items);
  // A new attachment of the factory: type, reference and description set.
  CComPtr<IAttachment3> NewOfType(LONG type, const char16_t* reference);
  static HRESULT PostNew(IAttachment3* attachment, VARIANT_BOOL async = VARIANT_FALSE);
  static std::u16string Reference(IAttachment3* attachment);
  static bool IsNew(IAttachment3* attachment);

  CComPtr<IAttachmentFactory> factory_;
  // What "DownloadRepositoryFiles" sends as the file.
  std::string download_ = "abc";
};

}  // namespace attachmenttest
