// The owner and tree-node members of the entity part: they reach the owned, child and tree kinds
// of the data object.
#include "framework/entity_com_part.h"
#include "framework/kx_base_child_field.h"
#include "framework/kx_base_owned_field.h"
#include "framework/kx_base_tree_field.h"
#include "runtime/errors/make_error.h"

// The binding is tested before the kind, so an unbound part answers E_UNEXPECTED whatever member
// was called, and E_NOTIMPL is left to mean that the bound data object is of another kind. The
// template is defined in this source file, where its callers are; a call from another source file
// would need the definition moved to the header.
template <class Kind, class F>
HRESULT CEntityComPart::CallKind(const char* log, const WCHAR* member, F&& call) {
  return KxPartMethod(site_, log, [&]() -> HRESULT {
    CKxBaseField* data = data_.Get();
    if (!data) return NotBound();
    Kind* kind = dynamic_cast<Kind*>(data);
    if (!kind) {
      CBstr text(member);
      text += u" is not available for this kind of entity.";
      return Global::MakeError(E_NOTIMPL, text.GetString(), source_, GUID_NULL);
    }
    return call(*kind);
  });
}

namespace {

// The data object's name field in `field`; an error for a kind that names none (a stub whose
// extension gave no name field), instead of a field without a name being read or written.
HRESULT NameFieldOf(CKxBaseChildField& data, const CLSID& source, CBstr& field) {
  // The field is assigned before the test, so on failure it is left empty; callers must stop on
  // the error and not use it.
  field = data.NameFieldName();
  if (!field.IsEmpty()) return S_OK;
  return Global::MakeError(E_NOTIMPL, u"The name field of this entity is not known.", source, GUID_NULL);
}

}  // namespace

HRESULT CEntityComPart::get_Owner(IDispatch** owner) {
  // The null test stands before the boundary, so E_POINTER is returned without a log record.
  // Clearing the result first means that an unbound part or a wrong kind leaves the caller a null
  // pointer and not an old one.
  if (!owner) return E_POINTER;
  *owner = nullptr;
  return CallKind<CKxBaseOwnedField>("get_Owner", u"Owner",
                                     [&](CKxBaseOwnedField& data) { return data.GetParentObject(owner, Link()); });
}

HRESULT CEntityComPart::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return CallKind<CKxBaseChildField>("get_Name", u"Name", [&](CKxBaseChildField& data) {
    CBstr field;
    const HRESULT hr = NameFieldOf(data, source_, field);
    return FAILED(hr) ? hr : data.GetFieldString(field, name, item_, Link());
  });
}

HRESULT CEntityComPart::put_Name(BSTR name) {
  return CallKind<CKxBaseChildField>("put_Name", u"Name", [&](CKxBaseChildField& data) {
    CBstr field;
    const HRESULT hr = NameFieldOf(data, source_, field);
    if (FAILED(hr)) return hr;
    VARIANT value;
    // The variant only borrows the caller's string: a plain VARIANT has no destructor and nothing
    // here clears it, so ownership stays with the caller. With a _variant_t in its place, the
    // string would be freed on return and then again by the caller.
    value.vt = VT_BSTR;
    value.bstrVal = name;
    return data.put_Field(field.GetString(), value, item_, Link());
  });
}

HRESULT CEntityComPart::ToString(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The log record is named get_Name, as for the Name getter, while the error text says ToString;
  // records of the two members can't be told apart by name.
  return CallKind<CKxBaseChildField>("get_Name", u"ToString", [&](CKxBaseChildField& data) {
    CBstr field;
    const HRESULT hr = NameFieldOf(data, source_, field);
    return FAILED(hr) ? hr : data.GetFieldString(field, text, item_, Link());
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

// A null child is not turned away here: it is passed on to the data object's get_Child as it came.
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

// Answered without the boundary: no log record, no error text and no test of the binding, so an
// unbound part gives E_NOTIMPL too.
HRESULT CEntityComPart::AddNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

// Works for every kind of data object, as it asks the base class for the id and does not go
// through CallKind. The _variant_t frees whatever get_ID put in it on each way out.
HRESULT CEntityComPart::get_NodeID(LONG* id) {
  return KxPartMethod(site_, "get_NodeID", [&]() -> HRESULT {
    if (!id) return E_POINTER;
    if (!Data()) return NotBound();
    _variant_t value;
    HRESULT hr = Data()->get_ID(&value);
    if (FAILED(hr)) return hr;
    // No conversion is tried: a VT_I4 of 42 gives 42, while a VT_I2 of 42 or the string "42" gives
    // E_FAIL and leaves the out value unwritten.
    if (value.vt != VT_I4) return E_FAIL;
    *id = value.lVal;
    return S_OK;
  });
}

// Entity nodes carry no attribute.
HRESULT CEntityComPart::get_Attribute(LONG* attribute) {
  if (attribute) *attribute = 0;
  return E_NOTIMPL;
}

HRESULT CEntityComPart::FindChildNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

HRESULT CEntityComPart::RemoveNode(VARIANT) { return E_NOTIMPL; }

HRESULT CEntityComPart::get_Father(ISysTreeNode** father) {
  if (!father) return E_POINTER;
  *father = nullptr;
  // The parent comes as an IDispatch and is then asked for ISysTreeNode. The CComPtr releases the
  // first reference, and QueryInterface gives the caller one of its own; a parent without that
  // interface makes its error the result, with a null father.
  return CallKind<CKxBaseOwnedField>("get_SysTreeNodeParent", u"Father", [&](CKxBaseOwnedField& data) -> HRESULT {
    CComPtr<IDispatch> parent;
    HRESULT hr = data.GetParentObject(&parent, Link());
    if (FAILED(hr)) return hr;
    if (!parent) return S_FALSE;
    return parent->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(father));
  });
}

// A folder's depth type is 2; a leaf has none (E_NOTIMPL). Not logged.
HRESULT CEntityComPart::get_DepthType(SHORT* depth) {
  if (!depth) return E_POINTER;
  // The null log name is what leaves out the record; the call still runs inside the boundary, so
  // an exception becomes an HRESULT.
  return KxPartMethod(site_, nullptr, [&]() -> HRESULT {
    if (!data_.Get()) return NotBound();
    if (!dynamic_cast<CKxBaseTreeField*>(data_.Get())) return E_NOTIMPL;
    *depth = 2;
    return S_OK;
  });
}

HRESULT CEntityComPart::FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** children) {
  if (children) *children = nullptr;
  return E_NOTIMPL;
}
