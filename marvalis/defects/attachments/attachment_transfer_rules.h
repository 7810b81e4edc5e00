// The rules of attachment file transfers that the attachments and their factory share: the site's
// upload size limit, the download block list, the names a stored file may have and the file lists
// handed to the extended storage.
#pragma once

#include "kx/errorinfo.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

// Keeps the thread's error information across a call that may replace it (the clean-up after a
// failed step, whose own error is the one reported).
class CKeptThreadErrorInfo {
 public:
  CKeptThreadErrorInfo();
  ~CKeptThreadErrorInfo();
  CKeptThreadErrorInfo(const CKeptThreadErrorInfo&) = delete;
  CKeptThreadErrorInfo& operator=(const CKeptThreadErrorInfo&) = delete;

 private:
  IErrorInfo* info_ = nullptr;
};

namespace Global {

// The upload size check of a local file: S_OK when the internal-operation flag is raised (stored
// or on the calling thread) for a client other than "Tarnwell Client UI", when the file's status
// cannot be read (no such file, an address), or when UPLOAD_ATTACH_MAX_SIZE (kilobytes, trimmed)
// is empty, not above 0 or out of the 64-bit range. A larger file fails with 1466 "File exceeds
// permitted size."; a file of exactly the limit passes.
HRESULT CheckAttachmentUploadSize(const CBstr& localPath, const CRemApiLinkXPtr& link, REFCLSID source);

// The text after the last "." of a name (empty when it holds none).
CBstr GetFileExtension(const CBstr& name);

// Whether FILE_EXTENSION_BLACK_LIST_DOWNLOAD blocks the download of a file name: the list is split
// at ";", each entry trimmed and a leading "." dropped; the trimmed extension is compared with every
// non-empty entry without regard to case. A name without extension is never blocked.
bool IsAttachmentDownloadBlocked(const CBstr& fileName, const CRemApiLinkXPtr& link);

// A stored file's name names a file of the attachment folder: not empty, not "." or "..", and no
// "\", "/" or ":".
bool IsPlainAttachmentFileName(const CBstr& name);

// "<name>", or "<local> <server>" when the names differ.
CBstr AttachmentFileList(const CBstr& localName, const CBstr& serverName);

// The folder of a local path: the text before its last "\" ("\" appended when it holds none).
CBstr AttachmentFolderOf(const CBstr& path);

// The owner's event for an attachment added with the subtype: 4 "Attachment Added" (0) or 23 "Rich
// Content Added" (1); false for another subtype, which tells nothing.
bool AttachmentAddedEvent(LONG subtype, LONG& event, CBstr& text);

// A storage upload's result as an error: failures pass as they are; a positive result (the Windows
// error number of a file that could not be sent, such as 2 for a missing one) becomes that error
// naming the file; S_OK and S_FALSE are S_OK.
HRESULT AttachmentUploadResult(HRESULT result, const CBstr& localPath, REFCLSID source);

}  // namespace Global
