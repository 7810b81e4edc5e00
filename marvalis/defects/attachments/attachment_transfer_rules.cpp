/*
 * Decides whether an attachment may be uploaded or downloaded and shapes the names and results
 * that go with a transfer. Both site rules read a text parameter through SiteParameter, trim it
 * and parse it without copying; an empty parameter switches its rule off. The upload check
 * compares the local file's size with the limit, and the download check compares the name's
 * extension with a list. The other functions are plain text and result conversions that share no
 * state with these checks.
 */
#include "defects/attachments/attachment_transfer_rules.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "connection/bypass_guard.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "kx/files.h"
#include "runtime/errors/make_error.h"
#include "runtime_errors.h"
#include "defects_attachments.h"

namespace {

// The view borrows the text's buffer, so the CBstr has to outlive it. That is why callers keep
// results such as a parameter's text in a named local before they take a view.
std::u16string_view TransferRuleView(const CBstr& text) {
  return std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::u16string_view TransferRuleTrim(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u" \t\r\n");
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Only A to Z are folded, whatever the locale: "EXE" equals "exe", while accented letters must
// match exactly.
bool SameTextNoCase(std::u16string_view left, std::u16string_view right) {
  if (left.size() != right.size()) return false;
  for (size_t at = 0; at < left.size(); ++at) {
    char16_t a = left[at];
    char16_t b = right[at];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

// The limit in bytes from the parameter's text (C library rules: leading sign and digits, the rest
// ignored); 0 when there is none (empty, not above 0, out of range, or no digits).
int64_t UploadLimitBytes(std::u16string_view text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  uint64_t value = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - u'0');
    if (value >= kMax) return 0;  // the overflow results mean no limit
  }
  if (negative || value == 0) return 0;
  // Keeps the multiplication by 1024 below within the signed 64-bit range.
  if (value > kMax / 1024) return 0;  // no file can be larger
  return static_cast<int64_t>(value) * 1024;
}

bool InternalOperationOf(const CRemApiLinkXPtr& link) {
  if (Global::InternalOperationRaisedOnThread()) return true;
  const CRemApiContext* context = link.Context();
  return context && context->Flag() != 0;
}

// Without a session the value stays empty, which the callers read as no upload limit and no
// blocked extensions.
CBstr SiteParameter(const CRemApiLinkXPtr& link, const WCHAR* name) {
  CBstr value;
  if (CKxUserSession* session = link.UserSession()) session->TryGetParameterValue(CBstr(name), value);
  return value;
}

}  // namespace

CKeptThreadErrorInfo::CKeptThreadErrorInfo() {
  // GetErrorInfo takes the error object off the thread and hands over its reference, so this
  // object owns it until the destructor. Construct it before the clean-up whose errors are to be
  // dropped.
  if (GetErrorInfo(0, &info_) != S_OK) info_ = nullptr;
}

CKeptThreadErrorInfo::~CKeptThreadErrorInfo() {
  // With nothing kept this clears the thread's error, so one left by the clean-up does not remain.
  // SetErrorInfo takes its own reference, hence the Release that follows.
  SetErrorInfo(0, info_);
  if (info_) info_->Release();
}

namespace Global {

HRESULT CheckAttachmentUploadSize(const CBstr& localPath, const CRemApiLinkXPtr& link, REFCLSID source) {
  // An internal operation skips the check unless its session belongs to the named client; with no
  // session it is skipped as well.
  if (InternalOperationOf(link)) {
    CKxUserSession* session = link.UserSession();
    if (!session || session->ClientType().CompareNoCase(u"Tarnwell Client UI") != 0) return S_OK;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (localPath.IsEmpty() || !GetFileAttributesExW(localPath.GetString(), GetFileExInfoStandard, &data)) return S_OK;
  const CBstr parameter = SiteParameter(link, u"UPLOAD_ATTACH_MAX_SIZE");
  const int64_t limit = UploadLimitBytes(TransferRuleTrim(TransferRuleView(parameter)));
  if (limit <= 0) return S_OK;
  // The size comes in two 32-bit halves, and both are needed for files of 4 GB and more. With a
  // parameter of "2" the limit is 2048: a file of 2048 bytes passes and one of 2049 fails.
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size <= static_cast<uint64_t>(limit)) return S_OK;
  return MakeKxError(ATT_E_TOO_LARGE, u"File exceeds permitted size.", source, KxIidOf<IAttachment>());
}

// "a.tar.gz" gives "gz"; a name ending in "." gives an empty text, just as a name without one
// does.
CBstr GetFileExtension(const CBstr& name) {
  const std::u16string_view text = TransferRuleView(name);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) return CBstr();
  const std::u16string_view extension = text.substr(dot + 1);
  return CBstr(extension.data(), static_cast<int>(extension.size()));
}

bool IsAttachmentDownloadBlocked(const CBstr& fileName, const CRemApiLinkXPtr& link) {
  const CBstr extensionText = GetFileExtension(fileName);
  const std::u16string_view extension = TransferRuleTrim(TransferRuleView(extensionText));
  if (extension.empty()) return false;
  const CBstr listText = SiteParameter(link, u"FILE_EXTENSION_BLACK_LIST_DOWNLOAD");
  std::u16string_view list = TransferRuleTrim(TransferRuleView(listText));
  // Each pass cuts one entry off the front. With ".exe; BAT" and the file "run.bat", the first
  // entry becomes "exe" and differs, the second is trimmed to "BAT" and blocks the download. Empty
  // entries, as in ";;", are passed over.
  while (!list.empty()) {
    const size_t separator = list.find(u';');
    std::u16string_view entry = TransferRuleTrim(list.substr(0, separator));
    list = separator == std::u16string_view::npos ? std::u16string_view() : list.substr(separator + 1);
    if (!entry.empty() && entry.front() == u'.') entry = TransferRuleTrim(entry.substr(1));
    if (!entry.empty() && SameTextNoCase(entry, extension)) return true;
  }
  return false;
}

bool IsPlainAttachmentFileName(const CBstr& name) {
  const std::u16string_view text = TransferRuleView(name);
  if (text.empty() || text == u"." || text == u"..") return false;
  return text.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// The local name comes first, the order in which ParseSingleFileList reads the pair back: "a.txt"
// and "7_a.txt" give "<a.txt> <7_a.txt>".
CBstr AttachmentFileList(const CBstr& localName, const CBstr& serverName) {
  CBstr list(u"<");
  list += localName;
  list += u">";
  if (serverName.Compare(localName.GetString()) == 0) return list;
  list += u" <";
  list += serverName;
  list += u">";
  return list;
}

CBstr AttachmentFolderOf(const CBstr& path) {
  const std::u16string_view text = TransferRuleView(path);
  const size_t separator = text.rfind(u'\\');
  if (separator == std::u16string_view::npos) {
    CBstr folder = path;
    folder += u"\\";
    return folder;
  }
  return CBstr(text.data(), static_cast<int>(separator));
}

// For another subtype event and text stay untouched, so a caller must test the result before it
// uses them.
bool AttachmentAddedEvent(LONG subtype, LONG& event, CBstr& text) {
  if (subtype == 0) {
    event = 4;
    text = u"Attachment Added";
    return true;
  }
  if (subtype == 1) {
    event = 23;
    text = u"Rich Content Added";
    return true;
  }
  return false;
}

HRESULT AttachmentUploadResult(HRESULT result, const CBstr& localPath, REFCLSID source) {
  if (FAILED(result)) return result;
  // Has to come before the conversion: S_FALSE is 1 and would otherwise be reported as Windows
  // error 1.
  if (result == S_OK || result == S_FALSE) return S_OK;
  const std::u16string text = u"The file " + std::u16string(TransferRuleView(localPath)) + u" cannot be uploaded.";
  return MakeWinError(static_cast<LONG>(result), text.c_str(), source, KxIidOf<IAttachment>());
}

}  // namespace Global
