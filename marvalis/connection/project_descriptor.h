// CProjectDescriptor (coclass ProjectDescriptor): one project of the server's project lists, with
// its seven values. The connection makes one per record of a project list (and one for the
// connected project); never created by a client.
#pragma once

#include "connection_project_descriptor.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CProjectDescriptor : public KxSupportErrorInfoOf<CProjectDescriptor>,
                           public IDispatchImpl<IProjectDescriptor2>,
                           public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CProjectDescriptor> {
  KX_COCLASS(CProjectDescriptor, ProjectDescriptor)

  // A new descriptor holding copies of the seven values, one reference for the caller.
  static HRESULT Create(const CBstr& uid, const CBstr& domainName, const CBstr& name, const CBstr& type,
                        VARIANT_BOOL isTemplate, VARIANT_BOOL isUnicode, VARIANT_BOOL canLogin,
                        IProjectDescriptor2** out);

  // Stores copies of the values; answers 0.
  HRESULT Init(const CBstr& uid, const CBstr& domainName, const CBstr& name, const CBstr& type,
               VARIANT_BOOL isTemplate, VARIANT_BOOL isUnicode, VARIANT_BOOL canLogin);

  // A new copy of the text, or the stored flag. E_POINTER for null.
  HRESULT get_UId(BSTR* uid) override;
  HRESULT get_DomainName(BSTR* domainName) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Type(BSTR* type) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* isTemplate) override;
  HRESULT get_IsUnicode(VARIANT_BOOL* isUnicode) override;
  HRESULT get_CanLogin(VARIANT_BOOL* canLogin) override;

 private:
  HRESULT CopyText(const char* method, const CBstr& text, BSTR* out);
  HRESULT CopyFlag(const char* method, const VARIANT_BOOL& flag, VARIANT_BOOL* out);

  CBstr uid_, domainName_, name_, type_;
  VARIANT_BOOL isTemplate_ = VARIANT_FALSE;
  VARIANT_BOOL isUnicode_ = VARIANT_FALSE;
  VARIANT_BOOL canLogin_ = VARIANT_FALSE;
};
