// CSystemFields: the VARIANT a client reads for a field's stored text. The text becomes a typed
// value by the field's definition (a by-code value's display text, a tree node, a number, a date,
// a clock time), and a reference field's value then becomes its object.
#include "kx/com/combstr.h"
#include "kx/locale.h"
#include "kx/variant.h"
#include "metadata/baseline_factory_seam.h"
#include "metadata/field_customization.h"
#include "metadata/object_type_manager.h"
#include "metadata/release_factories_seam.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_facts.h"
#include "metadata/system_fields_text.h"
#include "connection/tree_manager_seam.h"
#include "metadata_system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/dates/server_date.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

bool SameWord(const CBstr& a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

// True for the answers of a tree that has no node of that id.
bool IsMissingNode(HRESULT hr) {
  // Compares only the low 16 bits, where an HRESULT carries its code; severity and facility are
  // ignored.
  const LONG code = static_cast<LONG>(static_cast<uint32_t>(hr) & 0xFFFFu);
  return code == KxOLE_NONODE || code == KxOLE_INVALIDNODEID;
}

// Two decimal digits at position; false when they are not there.
bool TwoDigits(const CBstr& text, int position, WORD& value) {
  // The length is tested before the characters are read. In "14:05:09", position 3 gives 0 and 5,
  // so 5. Ranges are not checked here: "99" gives 99.
  if (text.GetLength() < position + 2) return false;
  const WCHAR high = text[position], low = text[position + 1];
  if (high < u'0' || high > u'9' || low < u'0' || low > u'9') return false;
  value = static_cast<WORD>((high - u'0') * 10 + (low - u'0'));
  return true;
}

// "hh?mm?ss" as the clock time in the user's locale's time format; false when it cannot be
// written.
bool LocaleTimeText(const CBstr& text, CBstr& result) {
  SYSTEMTIME time = {};
  time.wYear = 2000;
  time.wMonth = 1;
  time.wDay = 1;
  // Hours, minutes and seconds are taken from positions 0, 3 and 6. The characters between them
  // may be anything, and text after the eighth is ignored. A time out of range is left for
  // GetTimeFormatW to refuse.
  if (!TwoDigits(text, 0, time.wHour) || !TwoDigits(text, 3, time.wMinute) || !TwoDigits(text, 6, time.wSecond))
    return false;
  WCHAR buffer[128];
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &time, nullptr, buffer, 128) <= 0) return false;
  result = CBstr(buffer);
  return true;
}

// The text converted to the type; false (value untouched) when it does not convert.
bool Converted(const CBstr& text, VARTYPE type, LCID locale, USHORT flags, VARIANT& value) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = text.AllocSysString();
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = VariantChangeTypeEx(&result, &source, locale, flags, type);
  VariantClear(&source);
  if (FAILED(hr)) return false;
  VariantClear(&value);
  // A plain struct copy hands the contents over to value, so result must not be cleared
  // afterwards.
  value = result;
  return true;
}

}  // namespace

HRESULT CSystemFields::FieldTextToVariant(const CBstr& field, const CBstr& text, VARIANT* value,
                                          const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  // Initialized, not cleared: what the caller's variant held before is not freed, so it must come
  // in empty or unset.
  VariantInit(value);
  return KxHelperMethod([&]() -> HRESULT {
    // The work is done on a local variant and handed over only at the end, so on failure the
    // caller's value stays empty.
    VARIANT read;
    VariantInit(&read);
    const FieldFacts facts(*this, field);
    HRESULT hr = ReadFieldText(field, facts, text, read, link);
    if (SUCCEEDED(hr)) {
      // Also runs after S_FALSE, which counts as success. Only a failure replaces hr, so an
      // S_FALSE from reading the text still reaches the caller.
      const HRESULT objects = FieldValueToObject(field, facts, &read, link);
      if (FAILED(objects)) hr = objects;
    }
    if (FAILED(hr)) {
      VariantClear(&read);
      return hr;
    }
    *value = read;
    return hr;
  });
}

// Tries the readings in a fixed order, and the first that applies decides: no definition, code of
// a reference table, tree node, then the column type. The caller must pass an empty value, because
// the S_FALSE returns leave it untouched.
HRESULT CSystemFields::ReadFieldText(const CBstr& field, const FieldFacts& facts, const CBstr& text, VARIANT& value,
                                     const CRemApiLinkXPtr& link) {
  // A field without a definition keeps its text.
  if (facts.Get(Fact::ColumnName).IsEmpty()) {
    SetVariantText(value, text);
    return S_OK;
  }

  // Codes of reference tables that are no entity types read as the value they stand for.
  const CBstr referenceTable = facts.Get(Fact::ReferenceTable);
  const CBstr nameColumn = facts.Get(Fact::ReferenceNameColumn);
  if (!referenceTable.IsEmpty() && !nameColumn.IsEmpty() &&
      !Global::GetObjectTypeManager().FindByTableName(referenceTable)) {
    CComPtr<ICustomization> customization;
    HRESULT hr = FieldCustomization::Root(projectData_, link, customization);
    if (FAILED(hr)) return hr;
    CComPtr<IByCodeCustomization> byCode;
    hr = FieldCustomization::ByCodeValues(customization, byCode);
    if (FAILED(hr)) return hr;
    LONG code = 0;
    // Text that is no whole number, or a code the section cannot translate, falls through to the
    // readings below. Failing to reach the customization or its by-code values, however, fails the
    // whole read.
    if (ReadWholeNumber(text, code)) {
      VARIANT shown;
      VariantInit(&shown);
      CComBSTR table(referenceTable.GetString()), column(nameColumn.GetString());
      if (SUCCEEDED(byCode->CodeToValue(table, column, code, &shown))) {
        VariantClear(&value);
        value = shown;
        return S_OK;
      }
      VariantClear(&shown);
    }
  }

  // Ids of tree nodes read as the node.
  CBstr nodeText = text;
  const CBstr rootText = facts.Get(Fact::RootId);
  LONG rootId = 0;
  if (SameWord(facts.Get(Fact::IsByCode), u"Y") && !rootText.IsEmpty() &&
      ReadWholeNumber(rootText, rootId) && rootId != 0 && !nodeText.IsEmpty()) {
    // A subject may be stored as a record text instead of a plain id; the id is then the name of
    // the record's first attribute. When no such name can be read, the stored text is returned as
    // it is.
    if (SameWord(field, u"TS_SUBJECT") && nodeText[0] == u'{') {
      CFRec record(nodeText);
      const CBstr name = record.ReadRecord() == 1 ? CBstr(record.GetAttributeName(0)) : CBstr();
      if (name.IsEmpty()) {
        SetVariantText(value, text);
        return S_OK;
      }
      nodeText = name;
    }
    LONG nodeId = 0;
    if (!ReadWholeNumber(nodeText, nodeId)) return S_FALSE;
    CComPtr<ITestPlanTreeSeam> manager;
    HRESULT hr = Global::GetTreeManager(link, &manager);
    if (FAILED(hr)) return hr;
    if (!manager) return E_POINTER;
    CComPtr<ITestPlanNodeSeam> node;
    hr = manager->NodeById(nodeId, &node);
    // Tested before the general failure, so that an id whose node is gone reads as S_FALSE with no
    // value instead of an error.
    if (IsMissingNode(hr)) return S_FALSE;
    if (FAILED(hr)) return hr;
    if (!node) return S_FALSE;
    CComPtr<IDispatch> object;
    hr = node->Object(&object);
    if (FAILED(hr)) return hr;
    VariantClear(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = object.Detach();
    return S_OK;
  }

  // The text goes in first as the fallback: each conversion below replaces it only on success, so
  // text that does not convert is still returned. Empty text stops here.
  SetVariantText(value, text);
  if (text.IsEmpty()) return S_OK;

  // The column type the text is read by.
  LONG dataType = -1;
  // -1 marks a data type that could not be read, whatever the failed call left behind.
  if (FAILED(GetFieldDataType(facts, &dataType))) dataType = -1;
  CBstr column = facts.Get(Fact::ColumnType);
  const CBstr user = facts.Get(Fact::UserColumnType);
  // The user type counts only for a column stored as char: char with user type "number" is read as
  // a number, while a column stored as "date" stays a date.
  if (!user.IsBlank() && SameWord(column, u"char") && !SameWord(user, u"char")) column = user;
  const bool objectType = dataType == KxOLE_RELEASE_SINGLE_TREENODE || dataType == KxOLE_RELEASE_MULTI_TREENODE ||
                          dataType == KxOLE_RELEASECYCLE_SINGLE_TREENODE ||
                          dataType == KxOLE_RELEASECYCLE_MULTI_TREENODE || dataType == KxOLE_BASELINES;
  // Release, cycle and baseline values are turned into objects only in the char branch, so a user
  // type of char leads them there whatever the column's own type is.
  if (objectType && SameWord(user, u"char")) column = u"char";

  if (SameWord(column, u"char")) {
    // The text of these two fields is a table name, shown by its display label. When the label
    // cannot be had, the table name stays.
    if (SameWord(field, u"LN_ENTITY_TYPE") || SameWord(field, u"RC_ENTITY_TYPE")) {
      CComPtr<ICustomization> customization;
      CBstr label;
      if (SUCCEEDED(FieldCustomization::Root(projectData_, link, customization)) &&
          SUCCEEDED(FieldCustomization::TableUserLabel(customization, text, label)) && !label.IsEmpty()) {
        SetVariantText(value, label);
      }
    }
    if (objectType) ReadFieldObjects(dataType, text, value, link);
  } else if (SameWord(column, u"number")) {
    // Numbers beyond 32 bits get a second try: 2147483647 still fits VT_I4, while 3000000000 fails
    // there and becomes a VT_I8. The invariant locale keeps the reading independent of the user's
    // settings.
    if (!Converted(text, VT_I4, LOCALE_INVARIANT, VARIANT_NOUSEROVERRIDE, value))
      Converted(text, VT_I8, LOCALE_INVARIANT, VARIANT_NOUSEROVERRIDE, value);
  } else if (SameWord(column, u"float")) {
    Converted(text, VT_R8, LOCALE_INVARIANT, VARIANT_NOUSEROVERRIDE, value);
  } else if (SameWord(column, u"date")) {
    // Unlike the numbers, the date is read by the user's locale, including the user's own
    // overrides.
    Converted(text, VT_DATE, LOCALE_USER_DEFAULT, 0, value);
  } else if (SameWord(column, u"datetime")) {
    VARIANT date;
    VariantInit(&date);
    Global::ServerDateTimeToVariant(text, date);
    // The outcome is judged by the variant alone: one still empty means that the text was not
    // read, and the text stays as the value.
    if (date.vt != VT_EMPTY) {
      VariantClear(&value);
      value = date;
    }
  } else if (SameWord(column, u"time")) {
    CBstr clock;
    if (LocaleTimeText(text, clock)) SetVariantText(value, clock);
  }
  return S_OK;
}

// Replaces the text in value by what the release, cycle or baseline factory makes of it; data
// types other than the release and cycle ones go to the baseline factory, so the caller must pass
// only object types.
void CSystemFields::ReadFieldObjects(LONG dataType, const CBstr& text, VARIANT& value, const CRemApiLinkXPtr& link) {
  // A factory that is missing or fails leaves the value empty: the read itself still succeeds.
  VariantClear(&value);
  VARIANT made;
  VariantInit(&made);
  HRESULT hr = S_OK;
  if (dataType == KxOLE_RELEASE_SINGLE_TREENODE || dataType == KxOLE_RELEASE_MULTI_TREENODE) {
    CComPtr<IReleaseFactoryInternal> releases;
    hr = Global::GetReleaseFactory(link, &releases);
    if (SUCCEEDED(hr)) hr = releases ? releases->ConvertFieldValue(dataType, text, &made) : E_POINTER;
  } else if (dataType == KxOLE_RELEASECYCLE_SINGLE_TREENODE || dataType == KxOLE_RELEASECYCLE_MULTI_TREENODE) {
    CComPtr<ICycleFactoryInternal> cycles;
    hr = Global::GetCycleFactory(link, &cycles);
    if (SUCCEEDED(hr)) hr = cycles ? cycles->ConvertFieldValue(dataType, text, &made) : E_POINTER;
  } else {
    CComPtr<IBaselineItems> baselines;
    hr = Global::GetBaselineFactory(link, &baselines);
    CComPtr<IDispatch> baseline;
    if (SUCCEEDED(hr)) hr = baselines ? baselines->Item(text, &baseline) : E_POINTER;
    // A baseline that is not found without an error leaves made empty, and so the value too.
    if (SUCCEEDED(hr) && baseline) {
      made.vt = VT_DISPATCH;
      made.pdispVal = baseline.Detach();
    }
  }
  if (FAILED(hr)) {
    VariantClear(&made);
    // The failure is swallowed, so its error information is removed from the thread; the caller
    // sees success and must not find the text of an error with it.
    SetErrorInfo(0, nullptr);
    return;
  }
  // Takes over the contents of made, which must not be cleared after this. Nothing is lost in
  // value, since it was cleared at the start.
  value = made;
}
