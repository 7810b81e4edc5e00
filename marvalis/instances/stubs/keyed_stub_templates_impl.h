// The member bodies of the stub levels above the field level; included only where the templates
// are instantiated (stub_data_classes.cpp).
#pragma once

#include "framework_factories.h"
#include "instances/stubs/field_stub_template_impl.h"
#include "instances/stubs/keyed_stub_templates.h"
#include "runtime/log/log_record.h"

namespace kxstub {

// Asks a text of an extension: the text when the answer is a success (other than 1 unless
// `anySuccess`), else false and `text` untouched. Failures, raised ones too, are swallowed.
template <class F>
bool AskText(F&& ask, CBstr& text, bool anySuccess) {
  // The answer is taken over before hr is judged, so it is freed on failure too, and text is
  // assigned last, so a caller's kept value survives a bad answer. For example, hr 1 with
  // "OWNER_ID" gives false when anySuccess is false, and true with the text stored when it is
  // true.
  try {
    BSTR answer = nullptr;
    const HRESULT hr = ask(&answer);
    const CBstr got = TakeText(answer);
    if (FAILED(hr) || (hr == 1 && !anySuccess)) return false;
    text = got;
    return true;
  } catch (const _com_error&) {
    return false;
  }
}

// The pieces of a ';'-joined text (empty pieces kept, a trailing one dropped).
CBstrList SplitNames(const CBstr& text);

}  // namespace kxstub

// ---- simple-key ----

template <class T>
int KxBaseSimpleKeyFieldStubTemplate<T>::QueryStubLevels() {
  // Called for its effect: it sets the lower level's pointer, and its result is dropped because
  // only the top level's answer counts. For a tree entity five queries run, field level first, and
  // the tree level's 0 or 1 is returned.
  KxBaseFieldStubTemplate<T>::QueryStubLevels();
  simpleKey_ = static_cast<ISimpleKeyFieldStubExtension*>(
      kxstub::QueryLevelOf(*this, KxIidOf<ISimpleKeyFieldStubExtension>()));
  return simpleKey_ ? 0 : 1;
}

template <class T>
HRESULT KxBaseSimpleKeyFieldStubTemplate<T>::BuildKeyRecord(CKeyRecord& key) {
  const HRESULT own = T::BuildKeyRecord(key);
  if (FAILED(own) || !simpleKey_) return own;
  CBstr names;
  // An extension that fails here doesn't fail the post; the key record goes on with the own fields
  // alone.
  if (!kxstub::AskText([&](BSTR* out) { return simpleKey_->GetKeyFieldNames(out); }, names, false)) return own;
  // Names are added behind the own ones: "A;B;" adds A and B, while "A;;B" adds A, an empty name
  // and B.
  for (CBstr& name : kxstub::SplitNames(names)) key.push_back(name);
  return own;
}

template <class T>
HRESULT KxBaseSimpleKeyFieldStubTemplate<T>::BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) {
  const HRESULT own = T::BuildOwnerKeyRecord(ownerKey);
  if (FAILED(own) || !simpleKey_) return own;
  CBstr fields;
  if (!kxstub::AskText([&](BSTR* out) { return simpleKey_->GetOwnerKeyFields(out); }, fields, false)) return own;
  const CBstrList pieces = kxstub::SplitNames(fields);
  // The pieces are read in pairs of field and request item. "F1;R1;F2" gives the pair F1 and R1;
  // F2 is then last without a partner, so it is logged and dropped, and the own result still
  // stands.
  for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
    const CBstr& field = *piece;
    // Must come before the second step of the iterator, which would otherwise reach end() and be
    // dereferenced.
    if (std::next(piece) == pieces.end()) {
      CLogRecord log("KxBaseSimpleKeyFieldStubTemplate::BuildOwnerKeyRecord", false, false, false, this, g_pLogMQ);
      log.AddError(E_INVALIDARG, (CBstr(u"The owner key field ") + field + u" has no request item; dropped.").GetString());
      break;
    }
    // Moves to the request item; the loop's own increment then moves to the next field.
    ++piece;
    ownerKey.emplace_back(field, *piece);
  }
  return own;
}

// ---- owned ----

template <class T>
int KxBaseOwnedFieldStubTemplate<T>::QueryStubLevels() {
  KxBaseSimpleKeyFieldStubTemplate<T>::QueryStubLevels();
  owned_ = static_cast<IOwnedFieldStubExtension*>(kxstub::QueryLevelOf(*this, KxIidOf<IOwnedFieldStubExtension>()));
  return owned_ ? 0 : 1;
}

template <class T>
CBstr KxBaseOwnedFieldStubTemplate<T>::OwnerIdFieldName() {
  // Empty means not known yet, so a failed or empty answer is asked for again at the next call,
  // and the first text that isn't empty is kept.
  if (ownerIdField_.IsEmpty() && owned_)
    kxstub::AskText([&](BSTR* out) { return owned_->GetOwnerIdField(out); }, ownerIdField_, false);
  return ownerIdField_;
}

template <class T>
HRESULT KxBaseOwnedFieldStubTemplate<T>::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!owned_) return E_NOTIMPL;
  try {
    CComPtr<IUnknown> made;
    // The extension's reference is held by made and released on each way out.
    const HRESULT hr = owned_->GetOwnerFactory(kxstub::ServiceProviderOf(&link), nullptr, &made);
    if (FAILED(hr)) return hr;
    // A success without an object must not reach the caller as a success with a null factory.
    if (!made) return E_NOINTERFACE;
    // The query adds the reference that the caller owns and has to release.
    return made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(factory));
  } catch (const _com_error& error) {
    return this->FromComError(error);
  }
}

// ---- dependent ----

template <class T>
int KxBaseDependentFieldStubTemplate<T>::QueryStubLevels() {
  // Builds on the owned level, not the child level: dependent and child are siblings, so a
  // dependent entity has no name field or child query from these templates.
  KxBaseOwnedFieldStubTemplate<T>::QueryStubLevels();
  dependent_ = static_cast<IDependentFieldStubExtension*>(
      kxstub::QueryLevelOf(*this, KxIidOf<IDependentFieldStubExtension>()));
  return dependent_ ? 0 : 1;
}

template <class T>
CBstr KxBaseDependentFieldStubTemplate<T>::OwnerTypeFieldName() {
  if (!ownerTypeFieldAsked_ && dependent_) {
    // Set before the call, so a failed or empty answer is not asked for again, unlike the owner-id
    // field and the owner table.
    ownerTypeFieldAsked_ = true;
    kxstub::AskText([&](BSTR* out) { return dependent_->GetOwnerTypeField(out); }, ownerTypeField_, false);
  }
  // An empty answer is given back as a default CBstr, the same as when nothing was asked.
  return ownerTypeField_.IsEmpty() ? CBstr() : ownerTypeField_;
}

template <class T>
CBstr KxBaseDependentFieldStubTemplate<T>::OwnerTableName() {
  // Asked again at each call until a table name arrives, then served from ownerTable_.
  if (ownerTable_.IsEmpty() && dependent_)
    kxstub::AskText([&](BSTR* out) { return dependent_->GetOwnerTable(out); }, ownerTable_, false);
  return ownerTable_;
}

// ---- child ----

template <class T>
int KxBaseChildFieldStubTemplate<T>::QueryStubLevels() {
  KxBaseOwnedFieldStubTemplate<T>::QueryStubLevels();
  child_ = static_cast<IChildFieldStubExtension*>(kxstub::QueryLevelOf(*this, KxIidOf<IChildFieldStubExtension>()));
  // Called whether or not an extension serves the level, and after child_ is set, so an override
  // can already use ChildExtension(). In a tree entity it runs before tree_ is queried.
  OnChildLevelQueried(this->TableName());
  return child_ ? 0 : 1;
}

template <class T>
CBstr KxBaseChildFieldStubTemplate<T>::NameFieldName() {
  if (!nameFieldAsked_ && child_) {
    // Set first, so one call settles it: after a failure the name field stays empty for this data
    // object.
    nameFieldAsked_ = true;
    CBstr name;
    // The true accepts S_FALSE as well: an answer of 1 with "NAME" is kept here, while the
    // owner-id field would refuse it.
    if (kxstub::AskText([&](BSTR* out) { return child_->GetNameField(out); }, name, true) && !name.IsEmpty())
      nameField_ = name;
  }
  return nameField_;
}

template <class T>
CBstr KxBaseChildFieldStubTemplate<T>::OwnerTableName() {
  if (parentTable_.IsEmpty() && child_) {
    CComPtr<IChildParentTableExtension> parent;
    // The parent table comes from a separate interface, which a child-level object may lack. The
    // name then stays empty and the next call asks again. The pointer is held only for this one
    // question.
    if (SUCCEEDED(child_->QueryInterface(KxIidOf<IChildParentTableExtension>(), reinterpret_cast<void**>(&parent))) &&
        parent)
      kxstub::AskText([&](BSTR* out) { return parent->GetParentTable(out); }, parentTable_, false);
  }
  return parentTable_;
}

// ---- tree ----

template <class T>
int KxBaseTreeFieldStubTemplate<T>::QueryStubLevels() {
  KxBaseChildFieldStubTemplate<T>::QueryStubLevels();
  tree_ = static_cast<ITreeFieldStubExtension*>(kxstub::QueryLevelOf(*this, KxIidOf<ITreeFieldStubExtension>()));
  return tree_ ? 0 : 1;
}

template <class T>
HRESULT KxBaseTreeFieldStubTemplate<T>::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                                          const CRemApiLinkXPtr& link) {
  // Failures are raised rather than returned, so a returned S_OK means the list is complete.
  if (!tree_) _com_issue_error(E_NOTIMPL);
  ULONG count = 0;
  HRESULT hr = tree_->GetChildFactoryCount(&count);
  if (FAILED(hr)) _com_issue_error(hr);
  // Collected apart and moved over at the end: if the third of four factories fails, the caller's
  // list is unchanged and the two already made are released.
  std::vector<CComPtr<IBaseFactory>> made;
  // Indexes run from 0 to count - 1; a count of 0 is a success and leaves the caller with an empty
  // list.
  for (ULONG index = 0; index < count; ++index) {
    CComPtr<IUnknown> object;
    hr = tree_->GetChildFactory(index, nullptr, kxstub::ServiceProviderOf(&link), &object);
    if (FAILED(hr)) _com_issue_error(hr);
    // A success without an object is a failure here, since a null entry would only show up when
    // the caller uses the list.
    if (!object) _com_issue_error(E_NOINTERFACE);
    CComPtr<IBaseFactory> factory;
    hr = object->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) _com_issue_error(hr);
    made.push_back(factory);
  }
  factories = std::move(made);
  return S_OK;
}
