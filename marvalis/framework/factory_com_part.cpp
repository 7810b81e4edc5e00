#include "framework/factory_com_part.h"

#include "framework/base_factory.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

namespace {

template <class T>
HRESULT ClearOut(T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

}  // namespace

HRESULT CFactoryComPart::NotAvailable(const WCHAR* member) const {
  CBstr text(member);
  text += u" is not available yet.";
  return Global::MakeError(E_NOTIMPL, text.GetString(), source_, GUID_NULL);
}

namespace Global {

HRESULT FactoryMemberLeftOpen(const CBaseFactory& factory, const WCHAR* member, const CLSID& source, REFIID iid) {
  CBstr text(member);
  const CBstr& table = factory.TableName();
  if (table.IsEmpty()) {
    text += u" of this factory";
  } else {
    text += u" of the ";
    text += table;
    text += u" factory";
  }
  text += u" is not available.";
  return MakeError(E_NOTIMPL, text.GetString(), source, iid);
}

}  // namespace Global

HRESULT CFactoryComPart::LeftOpen(const WCHAR* member) const {
  return Global::FactoryMemberLeftOpen(factory_, member, source_, GUID_NULL);
}

HRESULT CFactoryComPart::InitializeFactoryEx(VARIANT) {
  CLogRecord record("InitializeFactoryEx", true, true, true, owner_, g_pLogMQ);
  record.AddMsg(u"refused: a factory is bound only by its connection");
  return Global::MakeError(E_INVALIDARG,
                           u"A factory is bound to its project by its connection; InitializeFactoryEx binds nothing.",
                           source_, KxIidOf<IBaseFactory3>());
}

// ---- members whose work comes with the concrete factory classes and later objects ----

HRESULT CFactoryComPart::GetAncestors(BSTR, VARIANT* ancestors) {
  if (ancestors) VariantInit(ancestors);
  return NotAvailable(u"GetAncestors");
}

HRESULT CFactoryComPart::NewGroupedList(IUnknown*, IDispatch** list) {
  ClearOut(list);
  return NotAvailable(u"NewGroupedList");
}

HRESULT CFactoryComPart::GetChildrenLists(VARIANT, VARIANT* lists) {
  if (lists) VariantInit(lists);
  return NotAvailable(u"GetChildrenLists");
}

HRESULT CFactoryComPart::LockList(IList*, VARIANT_BOOL) { return NotAvailable(u"LockList"); }


// ---- members of the CBaseFactory part ----

namespace {

CBstr Text(BSTR text) { return CBstr(text ? text : u""); }

HRESULT CopyOut(const CBstr& text, BSTR* out) {
  *out = SysAllocString(text.GetString());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CFactoryComPart::get_Item(VARIANT id, IDispatch** item) {
  CLogRecord record("get_Item", true, true, true, owner_, g_pLogMQ);
  if (FAILED(ClearOut(item))) return E_POINTER;
  return factory_.get_Item(id, item);
}

HRESULT CFactoryComPart::RemoveItem(VARIANT itemKey) {
  CLogRecord record("RemoveItem", true, true, true, owner_, g_pLogMQ);
  return factory_.RemoveItem(itemKey, true);
}

HRESULT CFactoryComPart::get_Filter(IDispatch** filter) {
  CLogRecord record("get_Filter", true, true, true, owner_, g_pLogMQ);
  if (FAILED(ClearOut(filter))) return E_POINTER;
  return factory_.get_Filter(owner_, filter);
}

HRESULT CFactoryComPart::get_History(IDispatch** history) {
  CLogRecord record("get_History", true, true, true, owner_, g_pLogMQ);
  if (FAILED(ClearOut(history))) return E_POINTER;
  return factory_.GetHistory(history);
}

HRESULT CFactoryComPart::get_FetchLevel(BSTR name, SHORT* level) {
  CLogRecord record("get_FetchLevel", true, true, true, owner_, g_pLogMQ);
  return factory_.GetFetchLevel(Text(name), level);
}

HRESULT CFactoryComPart::put_FetchLevel(BSTR name, SHORT level) {
  CLogRecord record("put_FetchLevel", true, true, true, owner_, g_pLogMQ);
  return factory_.SetFetchLevel(Text(name), level);
}

HRESULT CFactoryComPart::get_GroupingManager(IDispatch** manager) {
  CLogRecord record("get_GroupingManager", true, true, true, owner_, g_pLogMQ);
  if (FAILED(ClearOut(manager))) return E_POINTER;
  return factory_.get_GroupingManager(owner_, manager);
}

HRESULT CFactoryComPart::CopyToClipBoard(BSTR ids, BSTR* clipboard) {
  CLogRecord record("CopyToClipBoard", true, true, true, owner_, g_pLogMQ);
  if (FAILED(ClearOut(clipboard))) return E_POINTER;
  return factory_.CopyToClipBoard(Text(ids), clipboard);
}

HRESULT CFactoryComPart::PasteFromClipBoard(BSTR clipboard, BSTR target, LONG mode, BSTR* result) {
  CLogRecord record("PasteFromClipBoard", true, true, true, owner_, g_pLogMQ);
  if (FAILED(ClearOut(result))) return E_POINTER;
  CBstr answer;
  HRESULT hr = factory_.PasteFromClipBoard(clipboard, Text(target), mode, answer);
  if (FAILED(hr)) return hr;
  HRESULT copied = CopyOut(answer, result);
  return FAILED(copied) ? copied : hr;
}

HRESULT CFactoryComPart::PasteFromClipBoard(BSTR clipboard, BSTR target, BSTR* result) {
  return PasteFromClipBoard(clipboard, target, 0, result);
}

HRESULT CFactoryComPart::PasteFromClipBoardEx(BSTR clipboard, BSTR target, LONG mode, BSTR* result) {
  return PasteFromClipBoard(clipboard, target, mode, result);
}

HRESULT CFactoryComPart::IsPasteToCurrentProject(BSTR clipboard, VARIANT_BOOL* current) {
  CLogRecord record("IsPasteToCurrentProject", true, true, true, owner_, g_pLogMQ);
  if (!current) return E_POINTER;
  *current = factory_.IsPasteToCurrentProject(Text(clipboard)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFactoryComPart::ListRefresh(BSTR text, VARIANT* ids) {
  CLogRecord record("ListRefresh", true, true, true, owner_, g_pLogMQ);
  if (!ids) return E_POINTER;
  return factory_.QueryIds(Text(text), ids, nullptr, nullptr, nullptr);
}

HRESULT CFactoryComPart::RemoveCachedList(BSTR key) {
  CLogRecord record("RemoveCachedList", true, true, true, owner_, g_pLogMQ);
  return factory_.RemoveCachedLists(Text(key));
}

HRESULT CFactoryComPart::PutCachedList(BSTR filter, IList* list) {
  CLogRecord record("PutCachedList", true, true, true, owner_, g_pLogMQ);
  return factory_.PutCachedList(Text(filter), list);
}
