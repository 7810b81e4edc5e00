/*
 * Holds the texts and flags that describe one project and hands out copies of them through COM
 * getters. Create passes the values on to build the object, and Init stores them together under
 * the object's lock. The getters go through CopyText or CopyFlag, which check the out pointer and
 * read the field under that same lock.
 */
#include "connection/project_descriptor.h"

#include "kx/bstr.h"
#include "runtime/com/method_boundary.h"

HRESULT CProjectDescriptor::Create(const CBstr& uid, const CBstr& domainName, const CBstr& name, const CBstr& type,
                                   VARIANT_BOOL isTemplate, VARIANT_BOOL isUnicode, VARIANT_BOOL canLogin,
                                   IProjectDescriptor2** out) {
  // The four texts share one type and so do the three flags, so the compiler does not notice a
  // swapped pair; keep the order the same as in Init.
  return KxCreate<CProjectDescriptor>(out, uid, domainName, name, type, isTemplate, isUnicode, canLogin);
}

HRESULT CProjectDescriptor::Init(const CBstr& uid, const CBstr& domainName, const CBstr& name, const CBstr& type,
                                 VARIANT_BOOL isTemplate, VARIANT_BOOL isUnicode, VARIANT_BOOL canLogin) {
  ObjectLock lock(this);
  uid_ = uid;
  domainName_ = domainName;
  name_ = name;
  type_ = type;
  isTemplate_ = isTemplate;
  isUnicode_ = isUnicode;
  canLogin_ = canLogin;
  return 0;
}

// The text comes by reference so that it is read only once the lock is held; a copy made for the
// call would be read before it.
HRESULT CProjectDescriptor::CopyText(const char* method, const CBstr& text, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
    // An empty text still gives a non-null BSTR of length 0, so null can only mean that memory ran
    // out. The caller frees the string.
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CProjectDescriptor::CopyFlag(const char* method, const VARIANT_BOOL& flag, VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = flag;
    return S_OK;
  });
}

HRESULT CProjectDescriptor::get_UId(BSTR* uid) { return CopyText("get_UId", uid_, uid); }
HRESULT CProjectDescriptor::get_DomainName(BSTR* domainName) {
  return CopyText("get_DomainName", domainName_, domainName);
}
HRESULT CProjectDescriptor::get_Name(BSTR* name) { return CopyText("get_Name", name_, name); }
HRESULT CProjectDescriptor::get_Type(BSTR* type) { return CopyText("get_Type", type_, type); }
HRESULT CProjectDescriptor::get_IsTemplate(VARIANT_BOOL* isTemplate) {
  return CopyFlag("get_IsTemplate", isTemplate_, isTemplate);
}
HRESULT CProjectDescriptor::get_IsUnicode(VARIANT_BOOL* isUnicode) {
  return CopyFlag("get_IsUnicode", isUnicode_, isUnicode);
}
HRESULT CProjectDescriptor::get_CanLogin(VARIANT_BOOL* canLogin) { return CopyFlag("get_CanLogin", canLogin_, canLogin); }
