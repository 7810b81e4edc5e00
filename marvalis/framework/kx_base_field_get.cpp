// CKxBaseField: the getter with its events, data hiding and typed conversion, and the typed
// accessors built on the getter and the setter.
#include <memory>

#include "KxAPIOLELib_fwd.h"
#include "connection/login_info.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "framework/kx_base_field.h"
#include "kx/comerror.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/dates/html_text.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/records/cfrec.h"

namespace {

// Reads field values out of the entity's field map and hands them to callers as variants, strings,
// numbers, dates or booleans. A read runs under the object's lock: the connection's event may veto
// it, data hiding may blank it, the data cache fills the map, and a field still not loaded has its
// level loaded from the server. The typed getters go through get_Field and turn exceptions into
// HRESULTs. The typed setters pack their value into a variant and pass it to the entity's setter.
bool IsMemoField(CSystemFields& fields, const CBstr& name) {
  return fields.GetFieldProperty(name, u"SF_COLUMN_TYPE").CompareNoCase(u"MEMO") == 0;
}

// Without a session the answer is no, and memo text keeps its markup.
bool IgnoresHtml(const CRemApiLinkXPtr& link) {
  CKxUserSession* session = link.UserSession();
  return session && session->IgnoreHtmlFormat();
}

// The subject field's value is shown by its node name when it holds a record.
CBstr SubjectText(const CBstr& value) {
  if (!CFRec::IsRecordText(value) || value.IsEmpty()) return value;
  CFRec reader(value);
  if (reader.ReadRecord() != 1 || reader.GetNumberOfAttributes() == 0) return value;
  const WCHAR* name = reader.GetAttributeName(0);
  return CBstr(name ? name : u"");
}

}  // namespace

// Raises on failure instead of returning it, so it must be called where exceptions are caught. On
// return the pointer is not null, and callers use it unchecked.
void CKxBaseField::GetSystemFields(const CRemApiLinkXPtr& link, CComPtr<CSystemFields>& fields) {
  const HRESULT hr = Global::GetProjectSystemFields(link, fields);
  if (FAILED(hr)) Global::RaisePublishedError(hr);
  if (!fields) _com_issue_error(E_POINTER);
}

// A field counts as hidden only when every test below passes. A missing login, a missing session
// or a mode other than ON leaves it visible.
bool CKxBaseField::IsFieldHidden(const CBstr& name, const CRemApiLinkXPtr& link) {
  if (!dataHiding_) return false;
  CLoginInfo* login = link.LoginInfo();
  CKxUserSession* session = link.UserSession();
  if (!login || !session) return false;
  CBstr mode;
  login->GetParameterValue(u"DATA_HIDING_MODE", mode);
  if (mode.CompareNoCase(u"ON") != 0) return false;
  CComPtr<CSystemFields> fields;
  GetSystemFields(link, fields);
  // An unknown name is not called hidden, so that GetFieldValue goes on to its map lookup and can
  // report FIELD_INVALID.
  if (!fields->FieldExists(name)) return false;
  if (fields->GetFieldProperty(name, u"SF_SUPPORTS_DATAHIDING").CompareNoCase(u"Y") != 0) return false;
  const CBstr mask = fields->GetFieldProperty(name, u"SF_IS_VISIBLE_FOR_GROUPS");
  // A mask of "0" is taken as no restriction and is settled before the group is compared.
  if (mask.Compare(u"0") == 0) return false;
  return !Global::HexMasksIntersect(mask, session->Group());
}

HRESULT CKxBaseField::get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                bool typed) {
  return GetFieldValue(name, value, item, link, typed);
}

// The caller must pass an initialised VARIANT, because its old content is freed first. The lock
// stays held during events and server loads, and LoadFieldLevel guards the same object again, so
// the lock has to be re-entrant.
HRESULT CKxBaseField::GetFieldValue(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                    bool typed) {
  if (!value) return E_POINTER;
  LockGuard guard(*this);
  try {
    VariantClear(value);
    const CBstr table = type_->tableName_;
    // The events' arguments are built only when a connection hears the events.
    const bool fires = item && link.FiresItemEvents();
    // This event comes before the name and hiding tests, so listeners can veto those reads as
    // well. Without an item no event is fired.
    if (fires && link.Fire_OnGettingItemValue(CBstr(table), _variant_t(item), CBstr(name)) == VARIANT_FALSE) {
      return MakeKxErrorId(EVENT_ERR_DISABLE, 429);
    }
    // A null name asks for the table name. This path returns before the closing event.
    if (!name) {
      table.CopyTo(value);
      return S_OK;
    }
    const CBstr field(name);
    // A hidden field reads as empty text with S_OK, so the caller cannot tell it from an empty
    // one. The closing event is skipped here too.
    if (IsFieldHidden(field, link)) {
      CBstr().CopyTo(value);
      return S_OK;
    }
    // Must come before the lookup: a field found in the cached record then needs no request to the
    // server.
    LoadFromDataCache();
    LONG level = 0;
    CBstr current;
    // A negative result means the name is unknown, zero means known but not loaded, with its level
    // in level, and a positive one means current holds the value.
    const int found = fields_.Find(field, std::addressof(current), &level);
    if (found < 0) return MakeFormatKxErrorId(FIELD_INVALID, 312, field, CBstr());
    if (found == 0) {
      const HRESULT hr = LoadFieldLevel(level, link);
      if (FAILED(hr)) return hr;
      // The lookup above ran before the load, so the value is read from the map again.
      current = CBstr();
      fields_.CurrentValue(field, current);
    }

    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    // The two modes read different values. After a local change from A to B, a typed read converts
    // B, while an untyped read returns the text A.
    if (typed) {
      const HRESULT hr = fields->FieldTextToVariant(field, current, value, link);
      if (FAILED(hr)) return hr;
    } else {
      CBstr before;
      fields_.ValueBeforeChanges(field, before);
      if (field.CompareNoCase(u"TS_SUBJECT") == 0) before = SubjectText(before);
      before.CopyTo(value);
    }
    if (IgnoresHtml(link) && IsMemoField(*fields, field)) {
      // The plain text is built before the clear because it is made from the same variant.
      const CBstr plain = Global::HtmlToText(CBstr(*value));
      VariantClear(value);
      plain.CopyTo(value);
    }
    // Listeners get the caller's own variant, after conversion and removal of markup.
    if (fires) link.Fire_OnGetItemValue(CBstr(table), _variant_t(item), CBstr(name), value);
    return S_OK;
  } catch (...) {
    VariantClear(value);
    return ErrorFromCurrentException();
  }
}

// ---- typed accessors ----

HRESULT CKxBaseField::GetFieldString(const WCHAR* name, BSTR* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                     bool typed) {
  return GetFieldString(CBstr(name), value, item, link, typed);
}

// On S_OK the caller owns the string and frees it with SysFreeString. On any other result the
// pointer is null.
HRESULT CKxBaseField::GetFieldString(const CBstr& name, BSTR* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                     bool typed) {
  if (!value) return E_POINTER;
  *value = nullptr;
  try {
    _variant_t read;
    const HRESULT hr = get_Field(name, &read, item, link, typed);
    if (FAILED(hr)) return hr;
    const CBstr text(static_cast<const VARIANT&>(read));
    // Empty text gives S_FALSE, which still passes SUCCEEDED, so callers must allow for a null
    // string after success.
    if (text.IsEmpty()) return S_FALSE;
    *value = text.AllocSysString();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Goes to _put_Field so that force can be passed on; PutFieldString uses put_Field, which takes no
// such flag.
HRESULT CKxBaseField::PutFieldStringInternal(const CBstr& name, const CBstr& value, IDispatch* item,
                                             const CRemApiLinkXPtr& link, bool force) {
  const _variant_t text(static_cast<_variant_t>(value));
  return _put_Field(name, text, item, link, force);
}

HRESULT CKxBaseField::PutFieldString(const CBstr& name, const CBstr& value, IDispatch* item,
                                     const CRemApiLinkXPtr& link) {
  const _variant_t text(static_cast<_variant_t>(value));
  return put_Field(name, text, item, link);
}

namespace {

// The read value changed to the type; the conversion's failure raised.
_variant_t Converted(const VARIANT& value, VARTYPE type) {
  _variant_t result;
  // The source variant is left as it was. A string "12" changed to VT_I4 gives 12, and VT_EMPTY
  // gives 0, not the -1 that the getters preset.
  const HRESULT hr = VariantChangeType(&result, &value, 0, type);
  if (FAILED(hr)) _com_issue_error(hr);
  return result;
}

}  // namespace

// take runs only after a successful read, and inside the try, so the getters' lambdas may raise
// and the caller still gets an HRESULT.
HRESULT CKxBaseField::ReadTypedField(const CBstr& name, IDispatch* item, const CRemApiLinkXPtr& link,
                                     const std::function<void(const _variant_t&)>& take) {
  try {
    _variant_t read;
    const HRESULT hr = get_Field(name, &read, item, link, true);
    if (FAILED(hr)) return hr;
    take(read);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// On failure the value stays -1, which may also be a real field value, so only the HRESULT tells
// them apart.
HRESULT CKxBaseField::GetFieldDouble(const CBstr& name, double* value, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  *value = -1;
  return ReadTypedField(name, item, link, [&](const _variant_t& read) { *value = Converted(read, VT_R8).dblVal; });
}

HRESULT CKxBaseField::PutFieldDouble(const CBstr& name, double value, IDispatch* item, const CRemApiLinkXPtr& link) {
  _variant_t number;
  number.vt = VT_R8;
  number.dblVal = value;
  return put_Field(name, number, item, link);
}

// Refuses every VT_I8 value, even one that would fit: 5 read as VT_I8 still gives
// FIELD_E_VERIFIED. Such fields are read with GetFieldInt64.
HRESULT CKxBaseField::GetFieldLong(const CBstr& name, LONG* value, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  *value = -1;
  bool tooLarge = false;
  CBstr digits;
  const HRESULT hr = ReadTypedField(name, item, link, [&](const _variant_t& read) {
    if (read.vt == VT_I8) {
      // The lambda has no return value, so it records the case and its digits, and the error is
      // made after the read.
      tooLarge = true;
      digits = CBstr(static_cast<const VARIANT&>(read));
      return;
    }
    *value = Converted(read, VT_I4).lVal;
  });
  if (SUCCEEDED(hr) && tooLarge) return MakeFormatKxErrorId(FIELD_E_VERIFIED, 313, digits, CBstr());
  return hr;
}

HRESULT CKxBaseField::PutFieldLong(const CBstr& name, LONG value, IDispatch* item, const CRemApiLinkXPtr& link) {
  _variant_t number;
  number.vt = VT_I4;
  number.lVal = value;
  return put_Field(name, number, item, link);
}

HRESULT CKxBaseField::GetFieldDate(const CBstr& name, DATE* value, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  return ReadTypedField(name, item, link, [&](const _variant_t& read) {
    _variant_t number;
    // A DATE is a double counting days, so a number is tried first: the text "2" becomes day 2,
    // which is 1 January 1900. Other text falls through to the date parser.
    if (SUCCEEDED(VariantChangeType(&number, &read, 0, VT_R8))) {
      *value = number.dblVal;
      return;
    }
    const CBstr text(static_cast<const VARIANT&>(read));
    // The user's locale decides the order of day and month in the text.
    const HRESULT parsed = VarDateFromStr(text.GetString(), LOCALE_USER_DEFAULT, 0, value);
    if (FAILED(parsed)) _com_issue_error(parsed);
  });
}

// The setter receives VT_R8 and not VT_DATE, as the day count is passed as a plain double.
HRESULT CKxBaseField::PutFieldDate(const CBstr& name, DATE value, IDispatch* item, const CRemApiLinkXPtr& link) {
  return PutFieldDouble(name, value, item, link);
}

HRESULT CKxBaseField::GetFieldBool(const CBstr& name, VARIANT_BOOL* value, IDispatch* item,
                                   const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  *value = VARIANT_FALSE;
  BSTR text = nullptr;
  const HRESULT hr = GetFieldString(name, &text, item, link, true);
  // Only "Y", in either case, is true. An empty field leaves text null and gives false with
  // S_FALSE; SysFreeString accepts the null.
  if (text && lstrcmpiW(text, u"Y") == 0) *value = VARIANT_TRUE;
  SysFreeString(text);
  return hr;
}

// Any non-zero value is stored as "Y", so 1 works as well as VARIANT_TRUE, which is -1.
HRESULT CKxBaseField::PutFieldBool(const CBstr& name, VARIANT_BOOL value, IDispatch* item,
                                   const CRemApiLinkXPtr& link) {
  return PutFieldString(name, CBstr(value ? u"Y" : u"N"), item, link);
}

HRESULT CKxBaseField::GetFieldInt64(const CBstr& name, LONGLONG* value, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  *value = -1;
  return ReadTypedField(name, item, link, [&](const _variant_t& read) { *value = Converted(read, VT_I8).llVal; });
}
