// The child kind: its key, its path and its leaf members.
#include "framework/kx_base_child_field.h"

#include "framework_entities.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/set_error_info.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kNoChildrenText = 404;  // "Node has no children."

// The description a failed call left: the exception's, or the thread's error information
// (empty when there is none).
CBstr DescriptionOf(const _com_error& error) {
  // Building the description allocates and may itself throw. Swallowing that keeps the original
  // failure as the one reported, with an empty text.
  try {
    const _bstr_t description = error.Description();
    const WCHAR* text = description;
    return CBstr(text ? text : u"");
  } catch (...) {
    return CBstr();
  }
}

// GetErrorInfo takes the error object off the thread, so this works once per failure and must run
// before another call replaces that object.
CBstr FailureText(HRESULT hr) {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return CBstr();
  // The false argument makes _com_error take over the reference from GetErrorInfo, so nothing is
  // released here.
  return DescriptionOf(_com_error(hr, info, false));
}

}  // namespace

HRESULT CKxBaseChildField::BuildKeyRecord(CKeyRecord& key) {
  key.clear();
  key.push_back(NameFieldName());
  return S_OK;
}

// Reads the node's own name first, then asks the parent for its path, which in turn may ask its
// own parent. The out pointer stays null until the whole path is built.
HRESULT CKxBaseChildField::get_Path(BSTR* path, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  const CBstr source = CBstr(u"CKxBaseChildField::") + TableName();
  try {
    BSTR read = nullptr;
    HRESULT hr = GetFieldString(NameFieldName(), &read, nullptr, link);
    // An empty name arrives as a null BSTR with S_FALSE, which is no failure, so it is taken as ""
    // and the path goes on.
    const CBstr name(read ? read : u"");
    // Freed before the result is tested, so the failure return needs no cleanup of its own.
    SysFreeString(read);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> parent;
    hr = GetParentObject(&parent, link);
    if (FAILED(hr)) return hr;
    CBstr result = name;
    if (parent) {
      CComPtr<ISysTreeNode2> node;
      hr = parent->QueryInterface(KxIidOf<ISysTreeNode2>(), reinterpret_cast<void**>(&node));
      // A success with a null pointer is turned into a failure, because the next step calls
      // through node.
      if (SUCCEEDED(hr) && !node) hr = E_NOINTERFACE;
      BSTR parentPath = nullptr;
      if (SUCCEEDED(hr)) hr = node->get_Path(&parentPath);
      // hr may come from either the interface query or the parent's get_Path; both are reported
      // under this method's source.
      if (FAILED(hr)) return SetErrorInfoFromMethod(FailureText(hr), source, u"get_Path", hr);
      // A parent path of "Root\A" and the name "B" give "Root\A\B".
      result = CBstr(parentPath ? parentPath : u"") + u"\\" + name;
      SysFreeString(parentPath);
    }
    *path = result.AllocSysString();
    // A null result means the string could not be allocated.
    return *path ? S_OK : E_OUTOFMEMORY;
  } catch (const _com_error& error) {
    return SetErrorInfoFromMethod(DescriptionOf(error), source, u"get_Path", error.Error());
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CKxBaseChildField::NewList(IList** children, const CRemApiLinkXPtr&) {
  if (!children) return E_POINTER;
  *children = nullptr;
  return Global::CreatePlainList(children);
}

HRESULT CKxBaseChildField::get_Child(LONG, ISysTreeNode** child, const CRemApiLinkXPtr&) {
  if (!child) return E_POINTER;
  *child = nullptr;
  // The index is not looked at: with a count of 0 no index can be valid.
  return MakeKxErrorId(KxOLE_NONODE, kNoChildrenText);
}

HRESULT CKxBaseChildField::get_Count(LONG* count, const CRemApiLinkXPtr&) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
