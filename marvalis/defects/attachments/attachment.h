// CAttachment (coclass Attachment): the COM object of an attachment, on the entity level of the
// entity-related items (its row in idl/marvalis/defects_rows.idl). The level's members reach the
// entity part and the data object, a CKxBaseAttachment made by the attachment factory; what it
// writes itself are the members of IAttachment, IAttachment3 and _IAttachment2, Field (get) through
// the attachment's own getter and LockObject, whose out flag stays false for a new attachment.
// Every member writes its log record under its own name, clears its out value first, answers
// E_POINTER for a null one and its errors with error information.
#pragma once

#include "defects/attachments/attachment_data.h"
#include "defects_rows_classes.h"

class CAttachment : public KxImplements_Attachment<CAttachment> {
 public:
  // ---- IBaseField, IObjectLockingSupport ----
  HRESULT get_Field(BSTR name, VARIANT* value) override;
  HRESULT LockObject(VARIANT_BOOL* locked) override;

  // ---- IAttachment ----
  HRESULT get_Type(LONG* pVal) override;
  // A new attachment: 1 "File", 2 "Internet Web Address" (other values E_INVALIDARG); a stored one:
  // 1463 "Attachment type cannot be changed.".
  HRESULT put_Type(LONG newVal) override;
  // 1: the display name; any other format: the stored reference.
  HRESULT get_Name(LONG ViewFormat, BSTR* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_Data(VARIANT* pVal) override;
  HRESULT get_FileName(BSTR* pVal) override;
  // A stored file: 1464 "File name cannot be changed."; otherwise CR_REFERENCE.
  HRESULT put_FileName(BSTR newVal) override;
  HRESULT Load(VARIANT_BOOL synchronize, BSTR* RootPath) override;
  HRESULT Save(VARIANT_BOOL synchronize) override;
  HRESULT get_AttachmentStorage(IDispatch** pVal) override;
  HRESULT get_DirectLink(BSTR* pVal) override;
  HRESULT get_ServerFileName(BSTR* pVal) override;
  HRESULT get_FileSize(LONG* pVal) override;
  HRESULT get_LastModified(DATE* pVal) override;
  HRESULT Rename(BSTR NewName) override;
  // ---- IAttachment3 ----
  HRESULT get_FileSizeEx(LONGLONG* pVal) override;
  // ---- _IAttachment2 ----
  // A stored attachment: S_FALSE, nothing sent.
  HRESULT PostVirtual(VARIANT_BOOL async) override;
  HRESULT Convert_CR_REFERENCE_FieldValueToName(BSTR FilePath, BSTR* pVal) override;
  HRESULT Convert_CR_REFERENCE_FieldValueToFileName(BSTR FilePath, BSTR* pVal) override;
  HRESULT Convert_CR_REF_TYPE_FieldValue(BSTR TypeId, LONG* pVal) override;
  HRESULT copyToResource(LONG lResourceID, VARIANT ResourceFileName) override;

 private:
  // Runs body(data object) through the method boundary under the log name; E_UNEXPECTED before the
  // data object is bound.
  template <class F>
  HRESULT Run(const char* log, F&& body);
  // A text result handed out as a new BSTR.
  template <class F>
  HRESULT RunText(const char* log, BSTR* out, F&& body);
};
