// CProjectUser (coclass ProjectUser): one user of a project as its policy status lists it, read
// from one record of the status's USERS_DATA. Read-only once loaded.
#pragma once

#include "connection/kx_base.h"
#include "customization_policy.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class CProjectUser : public IDispatchImpl<IProjectUser>,
                     public KxSupportErrorInfoOf<CProjectUser>,
                     public CKxBase,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CProjectUser> {
  KX_COCLASS(CProjectUser, ProjectUser)

 public:
  // A new user read from the record's USER_ID, USER_NAME, FULL_NAME, DESCRIPTION, EMAIL and
  // IS_ADMIN (true when it begins with "Y" or "y"); an absent id reads as -1.
  [[nodiscard]] static HRESULT CreateFromRecord(const CFRec& record, CComPtr<CProjectUser>& user);

  LONG Id() const { return id_; }
  bool IsAdministrator() const { return admin_ != VARIANT_FALSE; }

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_UserName(BSTR* pVal) override;
  HRESULT get_FullName(BSTR* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT get_Email(BSTR* pVal) override;
  HRESULT get_IsAdmin(VARIANT_BOOL* pVal) override;

 private:
  HRESULT Text(const char* method, const CBstr& text, BSTR* out);

  LONG id_ = -1;
  CBstr name_;
  CBstr fullName_;
  CBstr description_;
  CBstr email_;
  VARIANT_BOOL admin_ = VARIANT_FALSE;
};
