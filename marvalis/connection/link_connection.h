// What the server link needs of the connection that owns its context: the item events that
// entities and factories fire through the link, and the transfer word of the connection's
// progress relay that the link sets around downloads. The connection implements it; the context
// keeps a plain pointer (the connection outlives the contexts it makes).
#pragma once

#include "kx/windows.h"

class ILinkConnection {
 public:
  // Connection event 9: the sinks' verdict (VARIANT_FALSE refuses the addition).
  virtual VARIANT_BOOL Fire_OnAddingItem(BSTR objectType, VARIANT object) = 0;
  // Connection events 10 and 18.
  virtual void Fire_OnAddItem(BSTR objectType, VARIANT object) = 0;
  virtual void Fire_OnUpdateItem(BSTR objectType, VARIANT object) = 0;
  // The field and update events of an entity. A connection without sinks for them consents and
  // leaves the value as it is.
  virtual VARIANT_BOOL Fire_OnSettingItemValue(BSTR /*objectType*/, VARIANT /*object*/, BSTR /*fieldName*/,
                                               VARIANT* /*fieldValue*/) {
    return VARIANT_TRUE;
  }
  virtual void Fire_OnSetItemValue(BSTR /*objectType*/, VARIANT /*object*/, BSTR /*fieldName*/,
                                   VARIANT /*fieldValue*/) {}
  virtual VARIANT_BOOL Fire_OnGettingItemValue(BSTR /*objectType*/, VARIANT /*object*/, BSTR /*fieldName*/) {
    return VARIANT_TRUE;
  }
  virtual void Fire_OnGetItemValue(BSTR /*objectType*/, VARIANT /*object*/, BSTR /*fieldName*/,
                                   VARIANT* /*fieldValue*/) {}
  virtual VARIANT_BOOL Fire_OnUpdatingItem(BSTR /*objectType*/, VARIANT /*object*/) { return VARIANT_TRUE; }
  // The removal events of a factory: the sinks' verdict on each item, then the one event after.
  virtual VARIANT_BOOL Fire_OnDeletingItem(BSTR /*objectType*/, VARIANT /*object*/) { return VARIANT_TRUE; }
  virtual void Fire_OnDeleteItem(BSTR /*objectType*/) {}
  // The 32-bit transfer word of the progress relay.
  virtual void SetTransferWord(LONG value) = 0;
  // The connection object itself (its IKxConnection as IDispatch, one reference for the caller),
  // which the link's extension service provider hands to extensions.
  virtual HRESULT ConnectionObject(IDispatch** connection) = 0;

 protected:
  ~ILinkConnection() = default;
};
