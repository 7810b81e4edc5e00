// The owner and tree-node members of the entity part: they reach the owned, child and tree kinds
// of the data object.
#include "framework/entity_com_part.h"
#include "framework/kx_base_child_field.h"
#include "framework/kx_base_owned_field.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

template <class Kind, class F>
HRESULT CEntityComPart::CallKind(const char* log, const WCHAR* member, F&& call) {
  CLogRecord record(log, true, true, true, item_, g_pLogMQ);
  CKxBaseField* data = data_.Get();
  if (!data) return NotBound();
  Kind* kind = dynamic_cast<Kind*>(data);
  if (!kind) {
    CBstr text(member);
    text += u" is not available for this kind of entity.";
    return Global::MakeError(E_NOTIMPL, text.GetString(), source_, GUID_NULL);
  }
  return call(*kind);
}

HRESULT CEntityComPart::get_Owner(IDispatch** owner) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  return CallKind<CKxBaseOwnedField>("get_Owner", u"Owner",
                                     [&](CKxBaseOwnedField& data) { return data.GetParentObject(owner, Link()); });
}

HRESULT CEntityComPart::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return CallKind<CKxBaseChildField>("get_Name", u"Name", [&](CKxBaseChildField& data) {
    return data.GetFieldString(data.NameFieldName(), name, item_, Link());
  });
}

HRESULT CEntityComPart::put_Name(BSTR name) {
  return CallKind<CKxBaseChildField>("put_Name", u"Name", [&](CKxBaseChildField& data) {
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = name;
    return data.put_Field(data.NameFieldName().GetString(), value, item_, Link());
  });
}

HRESULT CEntityComPart::ToString(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return CallKind<CKxBaseChildField>("ToString", u"ToString", [&](CKxBaseChildField& data) {
    return data.GetFieldString(data.NameFieldName(), text, item_, Link());
  });
}

HRESULT CEntityComPart::get_Path(BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  return CallKind<CKxBaseChildField>("get_Path", u"Path",
                                     [&](CKxBaseChildField& data) { return data.get_Path(path, Link()); });
}

HRESULT CEntityComPart::NewList(IList** children) {
  if (!children) return E_POINTER;
  *children = nullptr;
  return CallKind<CKxBaseChildField>("NewList", u"NewList",
                                     [&](CKxBaseChildField& data) { return data.NewList(children, Link()); });
}

HRESULT CEntityComPart::get_Child(LONG index, ISysTreeNode** child) {
  if (child) *child = nullptr;
  return CallKind<CKxBaseChildField>("get_Child", u"Child",
                                     [&](CKxBaseChildField& data) { return data.get_Child(index, child, Link()); });
}

HRESULT CEntityComPart::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return CallKind<CKxBaseChildField>("get_Count", u"Count",
                                     [&](CKxBaseChildField& data) { return data.get_Count(count, Link()); });
}

HRESULT CEntityComPart::AddNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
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

HRESULT CEntityComPart::get_DepthType(SHORT* depth) {
  if (depth) *depth = 0;
  return NotAvailable(u"DepthType");
}

HRESULT CEntityComPart::FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** children) {
  if (children) *children = nullptr;
  return E_NOTIMPL;
}
