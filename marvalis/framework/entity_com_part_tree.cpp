// The owner and tree-node members of the entity part. The owner, names, paths and children of
// owned, child and tree entities come with those entity kinds' data objects; until then these
// members fail with a clear error instead of answering as if the entity had none.
#include "framework/entity_com_part.h"
#include "runtime/log/log_record.h"

HRESULT CEntityComPart::get_Owner(IDispatch** owner) {
  if (owner) *owner = nullptr;
  return NotAvailable(u"Owner");
}

HRESULT CEntityComPart::get_Name(BSTR* name) {
  if (name) *name = nullptr;
  return NotAvailable(u"Name");
}

HRESULT CEntityComPart::put_Name(BSTR) { return NotAvailable(u"Name"); }

HRESULT CEntityComPart::AddNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

HRESULT CEntityComPart::NewList(IList** children) {
  if (children) *children = nullptr;
  return NotAvailable(u"NewList");
}

HRESULT CEntityComPart::get_NodeID(LONG* id) {
  CLogRecord record("get_NodeID", true, true, true, Item(), g_pLogMQ);
  if (!id) return E_POINTER;
  if (!Data()) return NotBound();
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = Data()->get_ID(&value);
  if (FAILED(hr)) return hr;
  hr = value.vt == VT_I4 ? S_OK : E_FAIL;
  if (SUCCEEDED(hr)) *id = value.lVal;
  VariantClear(&value);
  return hr;
}

HRESULT CEntityComPart::get_Attribute(LONG* attribute) {
  if (attribute) *attribute = 0;
  return NotAvailable(u"Attribute");
}

HRESULT CEntityComPart::FindChildNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

HRESULT CEntityComPart::RemoveNode(VARIANT) { return E_NOTIMPL; }

HRESULT CEntityComPart::get_Father(ISysTreeNode** father) {
  if (father) *father = nullptr;
  return NotAvailable(u"Father");
}

HRESULT CEntityComPart::get_Child(LONG, ISysTreeNode** child) {
  if (child) *child = nullptr;
  return NotAvailable(u"Child");
}

HRESULT CEntityComPart::get_Count(LONG* count) {
  if (count) *count = 0;
  return NotAvailable(u"Count");
}

HRESULT CEntityComPart::get_DepthType(SHORT* depth) {
  if (depth) *depth = 0;
  return NotAvailable(u"DepthType");
}

HRESULT CEntityComPart::FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** children) {
  if (children) *children = nullptr;
  return E_NOTIMPL;
}

HRESULT CEntityComPart::get_Path(BSTR* path) {
  if (path) *path = nullptr;
  return NotAvailable(u"Path");
}

HRESULT CEntityComPart::ToString(BSTR* text) {
  if (text) *text = nullptr;
  return NotAvailable(u"ToString");
}
