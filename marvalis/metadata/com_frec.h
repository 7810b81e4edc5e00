// CComFrec: the creatable field-record object (ProgID "Brisquet80.ComFrec", aggregatable). It is a
// thin face over one CFRec, made empty with the object: each member is one record operation and
// adds no format rule of its own (runtime/records/cfrec.h has them).
//
// Failures: E_POINTER for a null out pointer; ReadRecord on a malformed record answers 5020
// (0x8004139C) with string 350, keeping the items read before the fault, and reading has moved
// past it. Every other member succeeds, removals and position changes that find nothing included.
//
// Threads: the registration names no threading model, yet objects here are called from any
// thread, so every member runs under the object's lock.
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_field_record.h"
#include "runtime/records/cfrec.h"

class CComFrec : public KxSupportErrorInfoOf<CComFrec>,
                 public IDispatchImpl<IComFrec>,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CComFrec> {
  KX_COCLASS(CComFrec, ComFrec)

  HRESULT Open(BSTR NewData) override;
  HRESULT WriteRecord() override;
  HRESULT get_ReadRecord(VARIANT_BOOL* pVal) override;
  HRESULT get_RecordString(BSTR* pVal) override;
  HRESULT get_Buffer(BSTR* pVal) override;
  HRESULT get_Value(BSTR AtributeName, BSTR* pVal) override;
  HRESULT put_Value(BSTR AtributeName, BSTR pVal) override;
  HRESULT AddItem(BSTR AttrName, BSTR Value) override;
  HRESULT get_ValuePos(LONG Pos, BSTR* pVal) override;
  HRESULT put_ValuePos(LONG Pos, BSTR pVal) override;
  HRESULT get_IsAttribute(BSTR AttributeName, VARIANT_BOOL* pVal) override;
  HRESULT get_NumberOfAttributes(LONG* pVal) override;
  HRESULT get_AttributeName(LONG Position, BSTR* pVal) override;
  HRESULT put_AttributeName(LONG Position, BSTR pVal) override;
  HRESULT get_AttributePosition(BSTR AttributeName, LONG* pVal) override;
  HRESULT RemoveItem(BSTR AttributeName) override;
  HRESULT RemoveItemPos(LONG ItemPos) override;
  HRESULT ClearItemList() override;

 private:
  CFRec record_;
};
