// CModule (coclass Module): one module of the project (an area of the user interface) with its
// id, texts, sidebar position and the group mask of the groups that see it. Made by the modules
// section, one per row of its section text. Every member takes the object's lock, so a module
// handed to a client may be read and changed from several threads.
#pragma once

#include "customization_modules.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;
class CSectionRecord;
struct CSectionText;

class CModule : public IDispatchImpl<IModule>,
                public KxSupportErrorInfoOf<CModule>,
                public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CModule> {
  KX_COCLASS(CModule, Module)

  // A new module with one reference for the caller, read from a row of the section text at the
  // positions its column record gives, and not updated. A missing column reads as empty (0 for
  // numbers).
  [[nodiscard]] static HRESULT CreateFromRow(const CSectionText& text, const CSectionRecord& row,
                                             CComPtr<CModule>& module);

  // The module's record of the modules changes text: MD_ID, MD_NAME, MD_GUID, MD_DESC and
  // MD_VISIBLE (the sidebar position is not sent).
  void AddChangesRecord(CChangesTextWriter& changes);

  bool IsUpdated();
  LONG Id();

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_GUID(BSTR* pVal) override;
  HRESULT put_GUID(BSTR newVal) override;
  // The visible mask text; a put stores it as given.
  HRESULT get_Visible(BSTR* pVal) override;
  HRESULT put_Visible(BSTR newVal) override;
  // 1 when updated, 0 when not; a put sets the flag for VARIANT_TRUE and clears it otherwise.
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  // Sets (VARIANT_TRUE) or clears the group's bit, widening the mask; marks the module updated.
  // A group without a bit (not yet committed, or beyond the masks' room) fails with 1002 and a
  // mask that holds no hexadecimal text with 5000, both changing nothing (group_resolution.h).
  HRESULT put_VisibleForGroup(LONG GroupID, VARIANT_BOOL newVal) override;
  // Writes the number's bits into groups 0 to 31 when the mask differs from it, marking the
  // module updated; a mask equal to the number is left as it is.
  HRESULT put_NumericVisible(LONG newVal) override;
  HRESULT get_Order(LONG* pVal) override;
  HRESULT put_Order(LONG newVal) override;

 private:
  HRESULT GetText(const char* method, const CBstr& field, BSTR* out);
  HRESULT PutText(const char* method, CBstr& field, BSTR value);

  short updated_ = 0;
  LONG id_ = 0;
  LONG order_ = 0;
  CBstr visible_;
  CBstr name_;
  CBstr guid_;
  CBstr description_;
};
