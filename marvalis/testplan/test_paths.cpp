// CKxBaseTest: the test's paths in the test repository, its check-out folder and its subject
// folder.
#include <cwchar>

#include "connection/project_data.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "testplan/test_data.h"

namespace {

// Neither a UNC path, a drive path nor an address starting with "http://".
bool IsRelative(const CBstr& path) {
  const WCHAR* text = path.GetString();
  if (wcsncmp(text, u"\\\\", 2) == 0) return false;
  if (path.GetLength() >= 2 && text[1] == u':') return false;
  return _wcsnicmp(text, u"http://", 7) != 0;
}

HRESULT HandOutPath(const CBstr& text, BSTR* out) {
  *out = SysAllocString(text.GetString());
  return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CBstr CKxBaseTest::RepositoryPrefix() {
  const ProjectDataRef& project = ProjectData();
  CBstr prefix;
  {
    LockGuard guard(*this);
    const CExtensibleID* id = Ids().ExtensibleId();
    if (!project.IsNull()) {
      if (const auto* baselined = dynamic_cast<const CBaselinedID*>(id)) {
        prefix = project->GetEntityRepositorySubPath(*baselined);
        prefix += u"\\tests\\";
        return prefix;
      }
      if (const auto* versioned = dynamic_cast<const CVersionedID*>(id)) {
        prefix = project->GetEntityRepositoryPath(*versioned);
        prefix += u"\\";
        return prefix;
      }
    }
  }
  prefix = TestRepository();
  prefix += u"\\";
  return prefix;
}

HRESULT CKxBaseTest::GetFullPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(CBstr(u"TS_PATH"), &value, item, link);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  if (!text.IsEmpty() && IsRelative(text)) {
    CBstr full = RepositoryPrefix();
    full += text;
    text = full;
  }
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::GetRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR full = nullptr;
  const HRESULT hr = GetFullPath(&full, item, link);
  CBstr text(full, false);
  if (FAILED(hr)) return hr;
  if (IsRelative(text)) {
    CBstr prefixed = TestRepository();
    prefixed += u"\\";
    prefixed += text;
    text = prefixed;
  }
  if (text.IsBlank()) text = TestRepository();
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::GetServerRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR folder = nullptr;
  const HRESULT hr = GetRepositoryPath(&folder, item, link);
  CBstr text(folder, false);
  if (FAILED(hr)) return hr;
  text += CBstr(std::to_string(NumericId()).c_str());
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::ReadCheckedOutPath(CBstr& path, IDispatch* item, const CRemApiLinkXPtr& link) {
  path = CBstr();
  const ProjectDataRef& project = ProjectData();
  if (project.IsNull() || !project->Settings().VCS()) return S_OK;
  BSTR info = nullptr;
  HRESULT hr = GetFieldString(CBstr(u"TEST_VCS_INFO"), &info, item, link);
  const CBstr infoText(info, false);
  if (FAILED(hr)) return hr;
  CFRec record(infoText);
  if (record.ReadRecord() != 1) return S_OK;
  const WCHAR* exists = record.GetValue(u"EXISTINVCS");
  const WCHAR* checkedOut = record.GetValue(u"ISCHECKEDOUT");
  if (!exists || !checkedOut || lstrcmpW(exists, u"YES") != 0 || lstrcmpW(checkedOut, u"YES") != 0) return S_OK;
  BSTR value = nullptr;
  hr = GetFieldString(CBstr(u"TS_PATH"), &value, item, link);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  path = text;
  return S_OK;
}

HRESULT CKxBaseTest::GetTestAttachments(IDispatch** attachments, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!attachments) return E_POINTER;
  *attachments = nullptr;
  CBstr checkedOut;
  const HRESULT hr = ReadCheckedOutPath(checkedOut, item, link);
  if (FAILED(hr)) return hr;
  if (checkedOut.IsEmpty()) return get_Attachments(attachments, link, false, CBstr());
  return get_Attachments(attachments, link, true, GetCheckoutFolder(checkedOut));
}

HRESULT CKxBaseTest::GetFullPathEx(VARIANT_BOOL isOrgFullPath, BSTR* path, IDispatch* item,
                                   const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR value = nullptr;
  const HRESULT hr =
      GetFieldString(CBstr(isOrgFullPath ? u"TEST_ORG_FULL_PATH" : u"TS_PATH"), &value, item, link);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  if (!text.IsEmpty() && IsRelative(text)) {
    CBstr full = TestRepository();
    full += u"\\";
    full += text;
    text = full;
  }
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::GetCheckoutPathIfExist(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  CBstr checkedOut;
  const HRESULT hr = ReadCheckedOutPath(checkedOut, item, link);
  if (FAILED(hr)) return hr;
  return HandOutPath(checkedOut, path);
}

HRESULT CKxBaseTest::GetFolderId(LONG* folder, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!folder) return E_POINTER;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(CBstr(u"TS_SUBJECT"), &value, item, link);
  const CBstr text(value, false);
  if (FAILED(hr)) return hr;
  *folder = text.IsEmpty() ? -1 : static_cast<LONG>(wcstol(text.GetString(), nullptr, 10));
  return S_OK;
}

CBstr CKxBaseTest::GetCheckoutFolder(const CBstr& path) {
  const std::u16string key = u"Ck_Out\\Test_" + std::u16string(CBstr(std::to_string(NumericId()).c_str()).GetString());
  const std::u16string text(path.GetString());
  const size_t found = text.find(key);
  if (found != std::u16string::npos) return CBstr(text.substr(0, found + key.size()).c_str());
  const size_t slash = text.rfind(u'\\');
  if (slash == std::u16string::npos) return CBstr();
  std::u16string folder = text.substr(0, slash);
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return CBstr(folder.c_str());
}
