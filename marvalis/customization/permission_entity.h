// What the field check asks of the entity whose field is about to change. The entity framework's
// data object implements it; the customization only asks.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
struct IUnknown;

class IPermissionEntity {
 public:
  // TRUE for an entity without a database row (a new item not yet posted).
  virtual HRESULT GetVirtual(VARIANT_BOOL* isVirtual) = 0;
  // Whether the entity kind decides the modify permission of the column by its own rule.
  virtual bool HasOwnFieldRule(const WCHAR* column, const CRemApiLinkXPtr& link) = 0;
  // The entity kind's own check of a change of the column; a failure refuses the change.
  virtual HRESULT VerifyOwnFieldRule(const WCHAR* column, const WCHAR* current, const WCHAR* newValue,
                                     IUnknown* context, const CRemApiLinkXPtr& link) = 0;
  // The column's current value as text (empty when it has none).
  virtual HRESULT GetFieldText(const WCHAR* column, CBstr& text) = 0;

 protected:
  ~IPermissionEntity() = default;
};
