/*
 * Exposes an attachment's type, names, description, file data and transfers as COM members and
 * leaves the field and server work to the data object. A call goes through Run, which enters the
 * method boundary, finds the CKxBaseAttachment and hands it to the member's lambda; text results
 * go through RunText, which adds the null check and the new BSTR. Out values are cleared before
 * Run, so they are defined even when no data object is bound. Where a stored attachment has
 * stricter rules than a new one, the member tests IsVirtual first.
 */
#include "defects/attachments/attachment.h"

#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kAttachmentTypeFixedText = 241;      // "Attachment type cannot be changed."
constexpr UINT kFileNameFixedText = 239;  // "File name cannot be changed."

// COM treats a null BSTR as an empty string, so both reach the data object as the same empty text.
CBstr Text(BSTR text) { return CBstr(text ? text : u""); }

// The reference, its display name or its path as the out value of a member.
HRESULT HandOut(const CBstr& text, BSTR* out) {
  *out = text.AllocSysString();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The data object is looked up on each call. The cast gives null both when there is none and when
// it is of another class, and both end in NotBound, so a body can rely on its reference.
template <class F>
HRESULT CAttachment::Run(const char* log, F&& body) {
  return KxMethod(this, log, [&]() -> HRESULT {
    auto* data = dynamic_cast<CKxBaseAttachment*>(Data());
    if (!data) return KxImpl().NotBound();
    return body(*data);
  });
}

// The body fills a local text, and a BSTR is made only after it succeeded, so a failure leaves the
// out value null. A success code of the body is replaced by HandOut's result: S_FALSE from the
// body would reach the caller as S_OK.
template <class F>
HRESULT CAttachment::RunText(const char* log, BSTR* out, F&& body) {
  if (out) *out = nullptr;
  return Run(log, [&](CKxBaseAttachment& data) -> HRESULT {
    if (!out) return E_POINTER;
    CBstr text;
    const HRESULT hr = body(data, text);
    if (FAILED(hr)) return hr;
    return HandOut(text, out);
  });
}

// ---- IBaseField, IObjectLockingSupport ----

HRESULT CAttachment::get_Field(BSTR name, VARIANT* value) {
  if (value) VariantInit(value);
  // A null value is passed on as it is; get_AttachmentField answers E_POINTER for it.
  return Run("get_Field", [&](CKxBaseAttachment& data) {
    return data.get_AttachmentField(name, value, KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::LockObject(VARIANT_BOOL* locked) {
  if (locked) *locked = VARIANT_FALSE;
  return Run("_LockObject", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!locked) return E_POINTER;
    bool changed = false;
    const HRESULT hr = data._LockObject(Link(), &changed);
    // Compared with S_OK and not tested with FAILED: _LockObject answers S_FALSE for a new
    // attachment, a success code that must not be reported as locked.
    if (hr == S_OK) *locked = VARIANT_TRUE;
    return hr;
  });
}

// ---- IAttachment ----

HRESULT CAttachment::get_Type(LONG* pVal) {
  if (pVal) *pVal = CKxBaseAttachment::kUnknownType;
  return Run("get_Type", [&](CKxBaseAttachment& data) { return data.GetAttachmentType(pVal, Link()); });
}

HRESULT CAttachment::put_Type(LONG newVal) {
  return Run("put_Type", [&](CKxBaseAttachment& data) -> HRESULT {
    // Tested before the value, so a stored attachment gives this error even for a type that would
    // be E_INVALIDARG on a new one.
    if (!data.IsVirtual()) return data.MakeKxErrorId(ATT_E_INVALID_REQUEST, kAttachmentTypeFixedText);
    const WCHAR* text = nullptr;
    if (newVal == KxATT_FILE) text = u"File";
    if (newVal == KxATT_INTERNET) text = u"Internet Web Address";
    if (!text) return E_INVALIDARG;
    return data.PutFieldString(CBstr(u"CR_REF_TYPE"), CBstr(text), KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::get_Name(LONG ViewFormat, BSTR* pVal) {
  return RunText("get_Name", pVal, [&](CKxBaseAttachment& data, CBstr& text) -> HRESULT {
    BSTR value = nullptr;
    HRESULT hr = data.GetFieldString(CBstr(u"CR_REFERENCE"), &value, KxImpl().Item(), Link());
    const CBstr reference(value, false);
    if (FAILED(hr)) return hr;
    // Runs for both formats, so a failure to update the server folder fails the call even when the
    // plain reference is wanted.
    hr = data.UpdateServerPath(Link());
    if (FAILED(hr)) return hr;
    if (ViewFormat != 1) {
      text = reference;
      return S_OK;
    }
    return data.ConvertReferenceToName(reference, text, Link());
  });
}

HRESULT CAttachment::get_Description(BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  return Run("get_Description", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    return data.GetFieldString(CBstr(u"CR_DESCRIPTION"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::put_Description(BSTR newVal) {
  return Run("put_Description", [&](CKxBaseAttachment& data) {
    return data.PutFieldString(CBstr(u"CR_DESCRIPTION"), Text(newVal), KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::get_Data(VARIANT* pVal) {
  if (pVal) VariantInit(pVal);
  return Run("get_Data", [&](CKxBaseAttachment& data) -> HRESULT {
    // Tested inside Run, so an unbound object answers NotBound first and the E_POINTER still
    // passes through the method boundary.
    if (!pVal) return E_POINTER;
    return data.GetData(pVal, Link());
  });
}

HRESULT CAttachment::get_FileName(BSTR* pVal) {
  return RunText("get_FileName", pVal, [&](CKxBaseAttachment& data, CBstr& text) -> HRESULT {
    BSTR value = nullptr;
    const HRESULT hr = data.GetFieldString(CBstr(u"CR_REFERENCE"), &value, KxImpl().Item(), Link());
    const CBstr reference(value, false);
    if (FAILED(hr)) return hr;
    return data.ConvertReferenceToFileName(reference, text, Link());
  });
}

HRESULT CAttachment::put_FileName(BSTR newVal) {
  return Run("put_FileName", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!data.IsVirtual()) {
      LONG type = CKxBaseAttachment::kUnknownType;
      const HRESULT hr = data.GetAttachmentType(&type, Link());
      // Without this return a failed read could leave the preset -1, which differs from kFile and
      // would let the write through.
      if (FAILED(hr)) return hr;
      if (type == CKxBaseAttachment::kFile) return data.MakeKxErrorId(ATT_E_RENAME, kFileNameFixedText);
    }
    return data.PutFieldString(CBstr(u"CR_REFERENCE"), Text(newVal), KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::Load(VARIANT_BOOL synchronize, BSTR* RootPath) {
  return RunText("Load", RootPath, [&](CKxBaseAttachment& data, CBstr& text) {
    // Compared with VARIANT_FALSE because VARIANT_TRUE is -1: a caller that passes 1 is also taken
    // as true.
    return data.Load(synchronize != VARIANT_FALSE, text, Link());
  });
}

HRESULT CAttachment::Save(VARIANT_BOOL synchronize) {
  return Run("Save", [&](CKxBaseAttachment& data) { return data.Save(synchronize != VARIANT_FALSE, Link()); });
}

HRESULT CAttachment::get_AttachmentStorage(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return Run("get_AttachmentStorage", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    // Holds the reference until Detach passes it to the caller; on a failure it is released here
    // and the out value stays null.
    CComPtr<IExtendedStorage> storage;
    const HRESULT hr = data.GetStorage(&storage, Link());
    if (FAILED(hr)) return hr;
    *pVal = storage.Detach();  // IExtendedStorage is an IDispatch
    return S_OK;
  });
}

HRESULT CAttachment::get_DirectLink(BSTR* pVal) {
  return RunText("get_DirectLink", pVal,
                 [&](CKxBaseAttachment& data, CBstr& text) { return data.GetDirectLink(text, Link()); });
}

HRESULT CAttachment::get_ServerFileName(BSTR* pVal) {
  return RunText("get_ServerFileName", pVal,
                 [&](CKxBaseAttachment& data, CBstr& text) { return data.GetServerFileName(text, Link()); });
}

HRESULT CAttachment::get_FileSize(LONG* pVal) {
  if (pVal) *pVal = 0;
  return Run("get_FileSize", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    return data.GetFieldLong(CBstr(u"CR_FILE_SIZE"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::get_LastModified(DATE* pVal) {
  // As a DATE, 0 is midnight of 30 December 1899, so a caller must look at the result before using
  // the value.
  if (pVal) *pVal = 0;
  return Run("get_LastModified", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    return data.GetFieldDate(CBstr(u"CR_LAST_MODIFIED"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CAttachment::Rename(BSTR NewName) {
  return Run("Rename", [&](CKxBaseAttachment& data) { return data.Rename(Text(NewName), Link()); });
}

// ---- IAttachment3 ----

HRESULT CAttachment::get_FileSizeEx(LONGLONG* pVal) {
  if (pVal) *pVal = 0;
  return Run("get_FileSizeEx", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    // Reads the same field as get_FileSize, but as 64 bits: 3,000,000,000 fits here, while a LONG
    // ends at 2,147,483,647.
    return data.GetFieldInt64(CBstr(u"CR_FILE_SIZE"), pVal, KxImpl().Item(), Link());
  });
}

// ---- _IAttachment2 ----

HRESULT CAttachment::PostVirtual(VARIANT_BOOL async) {
  return Run("PostVirtual", [&](CKxBaseAttachment& data) -> HRESULT {
    if (!data.IsVirtual()) return S_FALSE;
    // The post without undo; a non-zero flag lets the storage upload in the background.
    return data.PostEx(KxImpl().Item(), Link(), VARIANT_FALSE, async != VARIANT_FALSE ? 1 : 0);
  });
}

HRESULT CAttachment::Convert_CR_REFERENCE_FieldValueToName(BSTR FilePath, BSTR* pVal) {
  return RunText("Convert_CR_REFERENCE_FieldValueToName", pVal, [&](CKxBaseAttachment& data, CBstr& text) {
    // Converts the caller's text and not the attachment's own reference; unlike get_Name it does
    // not update the server folder first.
    return data.ConvertReferenceToName(Text(FilePath), text, Link());
  });
}

HRESULT CAttachment::Convert_CR_REFERENCE_FieldValueToFileName(BSTR FilePath, BSTR* pVal) {
  return RunText("Convert_CR_REFERENCE_FieldValueToFileName", pVal, [&](CKxBaseAttachment& data, CBstr& text) {
    return data.ConvertReferenceToFileName(Text(FilePath), text, Link());
  });
}

HRESULT CAttachment::Convert_CR_REF_TYPE_FieldValue(BSTR TypeId, LONG* pVal) {
  // 0 is neither of the two type codes, so it cannot be mistaken for a converted type after a
  // failure.
  if (pVal) *pVal = 0;
  // The conversion is static and needs no data object, yet Run still refuses the call while none
  // is bound.
  return Run("Convert_CR_REF_TYPE_FieldValue", [&](CKxBaseAttachment&) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = CKxBaseAttachment::ConvertRefTypeValue(Text(TypeId));
    return S_OK;
  });
}

HRESULT CAttachment::copyToResource(LONG lResourceID, VARIANT ResourceFileName) {
  return Run("copyToResource", [&](CKxBaseAttachment& data) -> HRESULT {
    // Script callers may pass a variable as a reference to another VARIANT; one such level is
    // unwrapped so that the tests below see the value itself.
    const VARIANT& given =
        ResourceFileName.vt == (VT_BYREF | VT_VARIANT) && ResourceFileName.pvarVal ? *ResourceFileName.pvarVal
                                                                                   : ResourceFileName;
    // An omitted optional argument arrives as VT_ERROR. It and VT_EMPTY mean that no name was
    // given, which the null pointer passes on; an empty BSTR still counts as a given name.
    if (given.vt == VT_ERROR || given.vt == VT_EMPTY) return data.CopyToResource(lResourceID, nullptr, Link());
    _variant_t text;
    // Other types are accepted when they convert to text: the number 12 becomes "12", while
    // VT_NULL does not convert and gives E_INVALIDARG.
    HRESULT hr = VariantChangeType(&text, &given, 0, VT_BSTR);
    if (FAILED(hr)) return E_INVALIDARG;
    const CBstr name(text);
    return data.CopyToResource(lResourceID, &name, Link());
  });
}
