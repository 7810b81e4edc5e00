// The members of the entity and factory interfaces that a test double does not answer: each gives
// E_NOTIMPL, so a double writes only the members its test needs. Use as the part of the double:
//   class Entity : public FakeRoot, public kxtest::UnansweredEntity<IDispatchImpl<IBaseField>> {...};
#pragma once

#include "framework_seams.h"

namespace kxtest {

// IBaseField (with IObjectLockingSupport) but ID.
template <class Base>
class UnansweredEntity : public Base {
 public:
  HRESULT get_IsLocked(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT LockObject(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT UnLockObject() override { return E_NOTIMPL; }
  HRESULT get_Field(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT put_Field(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT Post() override { return E_NOTIMPL; }
  HRESULT Refresh() override { return E_NOTIMPL; }
  HRESULT Undo() override { return E_NOTIMPL; }
  HRESULT get_Modified(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Virtual(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_AutoPost(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_AutoPost(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// _IBaseField but _SetNeighborhood_.
template <class Base>
class UnansweredEntityInternals : public Base {
 public:
  HRESULT _BeforePost_(BSTR*) override { return E_NOTIMPL; }
  HRESULT _DoPost_(BSTR, BSTR*, LONG) override { return E_NOTIMPL; }
  HRESULT _AfterPost_(BSTR) override { return E_NOTIMPL; }
  HRESULT _SetRequired_(BSTR, SHORT) override { return E_NOTIMPL; }
  HRESULT _GetRequired_(BSTR, SHORT*) override { return E_NOTIMPL; }
  HRESULT _RestoreRequired_(BSTR) override { return E_NOTIMPL; }
  HRESULT _SetRoot_(BSTR, IDispatch*) override { return E_NOTIMPL; }
  HRESULT _GetRoot_(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT _RestoreRoot_(BSTR) override { return E_NOTIMPL; }
  HRESULT _put_Field(BSTR, VARIANT, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT _VerifyPutField(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT _IsFieldModified(BSTR, VARIANT*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT _UndoField(BSTR) override { return E_NOTIMPL; }
  HRESULT _VerifyPutFieldWithErrorOnFail(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT _GetEntityOwner(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT _VerifyRemoveItem(BSTR, VARIANT) override { return E_NOTIMPL; }
};

// IBaseFactory but Item, Fields and NewList.
template <class Base>
class UnansweredFactory : public Base {
 public:
  HRESULT AddItem(VARIANT, IDispatch**) override { return E_NOTIMPL; }
  HRESULT RemoveItem(VARIANT) override { return E_NOTIMPL; }
  HRESULT get_Filter(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_History(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_FetchLevel(BSTR, SHORT*) override { return E_NOTIMPL; }
  HRESULT put_FetchLevel(BSTR, SHORT) override { return E_NOTIMPL; }
};

}  // namespace kxtest
