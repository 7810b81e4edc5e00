// IBaseERIInternal: the owner context of the factories of entity-related items (asset relations,
// asset repository items, user assets), which belong to one owner entity of any table: the
// owner's id (-1: none) and its table name (empty: none). Only the three factory classes offer it.
#pragma once

#include "kx/types.h"
#include "kx/unknwn.h"

struct IBaseERIInternal : public IUnknown {
  virtual HRESULT get_OwnerId(LONG* id) = 0;
  virtual HRESULT put_OwnerId(LONG id) = 0;
  // A new copy of the owner's table; null when it is empty.
  virtual HRESULT get_OwnerType(BSTR* table) = 0;
  // A null BSTR gives the empty text.
  virtual HRESULT put_OwnerType(BSTR table) = 0;
};
KX_DECLARE_IID(IBaseERIInternal, "E7776D18-6DB8-5800-A83A-FE006EB77344");
