// CWarningInfo: the process-wide warning mailbox (coclass WarningInfo, a singleton: every creation
// hands out the same object). A module taking part in an operation of the object model leaves a
// warning here; the post of an entity clears it before its server call and turns a warning found
// afterwards into its COM error (GetWarningAsError, warning_as_error.h).
//
// A warning exists when its code is not 0. The mailbox is shared by every thread and connection,
// so its fields are guarded by a lock; a warning set by one operation is visible to all others
// until it is cleared.
#pragma once

#include <mutex>

#include "kx/com/coclass.h"
#include "runtime_warning.h"
#include "runtime/strings/cbstr.h"

class CWarningInfo : public IWarningInfo,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CWarningInfo> {
  KX_COCLASS(CWarningInfo, WarningInfo)

  CWarningInfo();
  ~CWarningInfo();

  // Stores the code, a copy of the description and a reference to the caller (null allowed) in
  // place of the previous caller, which is released. S_OK.
  HRESULT SetWarning(LONG WarningCode, BSTR WarningDescription, IUnknown* pCaller) override;
  // Reads a warning from a field record whose attribute "WARNINGS" holds a record with "CODE" and
  // "DESCRIPTION"; stores it through SetWarning and returns its result. Without one (or for a
  // malformed text) S_OK with the mailbox unchanged; E_OUTOFMEMORY when the text cannot be copied.
  HRESULT SetWarningFromFrec(BSTR WarningFrec, IUnknown* pCaller) override;
  // VARIANT_TRUE when the held code is not 0. E_POINTER for a null pointer.
  HRESULT WarningExists(VARIANT_BOOL* pExists) override;
  // The code and a new copy of the description (null when empty). E_POINTER when either pointer
  // is null (the code is then set to 0 first when only the second one is null).
  HRESULT GetWarning(LONG* pWarningCode, BSTR* pWarningDescription) override;
  // The held caller with a reference added, or null. E_POINTER for a null pointer.
  HRESULT GetCaller(IUnknown** ppCaller) override;
  // Code 0, empty description, caller released. S_OK.
  HRESULT ClearWarning() override;

 private:
  std::mutex lock_;
  LONG code_ = 0;
  CBstr description_;
  IUnknown* caller_ = nullptr;
};
