// CKxBaseTest: the test's paths in the test repository, its check-out folder and its subject
// folder.
#include <cwchar>

#include "connection/project_data.h"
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

HRESULT CKxBaseTest::GetFullPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  return GetFullPathEx(VARIANT_FALSE, path, item, link);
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
  if (FAILED(hr)) return hr;
  *path = value;
  return S_OK;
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
