/*
 * Keeps a statement, its index fields and an ordered list of typed parameters, and runs them on
 * the checked road. The client-facing members take lock_ themselves, while IndexOfKey and
 * ParameterRecords rely on the caller holding it, since the mutex isn't recursive. Execute
 * compares the parameter count with the statement's placeholders, turns the parameters into text
 * records and opens a new recordset with them, so each run has its own recordset. A successful run
 * leaves its row count for get_AffectedRows.
 */
#include "kx/com/combstr.h"
#include "metadata/query/command.h"

#include "metadata/query/query_result_holder.h"
#include "metadata/query/recordset.h"
#include "metadata/query/statement_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

[[noreturn]] void RaiseParam(LONG code) { throw CGenException(code, Global::KxErrorText(code).GetString()); }

// The parameter type of an initial value.
LONG TypeOf(const VARIANT& value) {
  // Dropping the by-reference bit gives a reference to a number the same type as the number
  // itself.
  switch (value.vt & ~VT_BYREF) {
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: return KxOLE_LONG;
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: return KxOLE_ULONG;
    case VT_R4: case VT_R8: return KxOLE_FLOAT;
    case VT_DATE: return KxOLE_TIMESTAMP;
    default: break;
  }
  // Other kinds are judged by the length of their text. A value that has no text form keeps length
  // 0 and so counts as KxOLE_STRING.
  VARIANT text;
  VariantInit(&text);
  UINT length = 0;
  if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR))) length = SysStringLen(text.bstrVal);
  VariantClear(&text);
  // A text of 255 characters is still KxOLE_STRING, one of 256 is KxOLE_MEMO.
  return length <= 255 ? KxOLE_STRING : KxOLE_MEMO;
}

}  // namespace

CCommand::CCommand() = default;
CCommand::~CCommand() = default;

// Takes no lock, so it must come before the command is shared: a query worker later reads
// readOnly_ through NewRecordset without lock_.
void CCommand::Init(const CRemApiLinkXPtr& link, bool validated, bool readOnly) {
  link_ = link;
  validated_ = validated;
  readOnly_ = readOnly;
}

// The caller holds lock_ and must keep it while it uses the index, because a deletion shifts the
// positions.
size_t CCommand::IndexOfKey(const VARIANT& key) const {
  const VARIANT* value = &key;
  // Script clients may pass a variable as a reference to another variant; the key is the inner
  // one.
  if (value->vt == (VT_VARIANT | VT_BYREF) && value->pvarVal) value = value->pvarVal;
  VARIANT converted;
  VariantInit(&converted);
  // The number is tried first, so the text "2" means index 2 even if a parameter has that name;
  // get_ParamIndex finds such a name.
  if (SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_I4))) {
    // A number out of range isn't tried as a name: with three parameters, key "7" raises
    // PARAM_E_NOT_FOUND at once.
    if (converted.lVal < 0 || static_cast<size_t>(converted.lVal) >= params_.size()) RaiseParam(PARAM_E_NOT_FOUND);
    return static_cast<size_t>(converted.lVal);
  }
  // A key with neither a number nor a text form, such as VT_NULL, is invalid and not merely
  // unknown.
  if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_BSTR))) RaiseParam(PARAM_E_INVALID);
  // The name is copied before VariantClear frees the converted string.
  const CBstr name(converted.bstrVal ? converted.bstrVal : u"");
  VariantClear(&converted);
  if (!name.IsEmpty())
    for (size_t i = 0; i < params_.size(); ++i)
      if (params_[i].name.CompareNoCase(name.GetString()) == 0) return i;
  RaiseParam(PARAM_E_NOT_FOUND);
}

HRESULT CCommand::get_Count(LONG* pVal) {
  return KxMethod(this, "get_Count", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = static_cast<LONG>(params_.size());
    return S_OK;
  });
}

HRESULT CCommand::get_ParamValue(VARIANT Key, VARIANT* pVal) {
  return KxMethod(this, "get_ParamValue", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // Set to empty before the lookup, so the caller holds a valid variant even when the key
    // raises.
    VariantInit(pVal);
    Guard guard(lock_);
    return VariantCopy(pVal, &params_[IndexOfKey(Key)].value);
  });
}

HRESULT CCommand::put_ParamValue(VARIANT Key, VARIANT newVal) {
  return KxMethod(this, "put_ParamValue", [&]() -> HRESULT {
    Guard guard(lock_);
    Param& param = params_[IndexOfKey(Key)];
    // Copied into a local first, so a value that can't be copied leaves the old one in place. The
    // type recorded by AddParam isn't worked out again.
    _variant_t value;
    HRESULT hr = VariantCopyInd(&value, &newVal);
    if (FAILED(hr)) return hr;
    param.value = value;
    return S_OK;
  });
}

HRESULT CCommand::get_ParamName(LONG Index, BSTR* pVal) {
  return KxMethod(this, "get_ParamName", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    Guard guard(lock_);
    if (Index < 0 || static_cast<size_t>(Index) >= params_.size()) RaiseParam(PARAM_E_NOT_FOUND);
    *pVal = params_[static_cast<size_t>(Index)].name.AllocSysString();
    return S_OK;
  });
}

HRESULT CCommand::get_ParamIndex(BSTR Name, LONG* pVal) {
  return KxMethod(this, "get_ParamIndex", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    // A name is always a name here, even when it looks like a number.
    const CBstr wanted(Name ? Name : u"");
    if (!wanted.IsEmpty())
      for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i].name.CompareNoCase(wanted.GetString()) == 0) {
          *pVal = static_cast<LONG>(i);
          return S_OK;
        }
    RaiseParam(PARAM_E_NOT_FOUND);
  });
}

HRESULT CCommand::AddParam(BSTR Name, VARIANT InitialValue) {
  return KxMethod(this, "AddParam", [&]() -> HRESULT {
    const CBstr name(Name ? Name : u"");
    if (name.IsEmpty()) throw CGenException(PARAM_E_INVALID, u"Parameter name cannot be empty");
    // The parameter is built in full before the lock is taken; a failed copy adds nothing to the
    // list.
    Param param;
    param.name = name;
    param.type = TypeOf(InitialValue);
    // VariantCopyInd follows a reference, so the command keeps the value itself and not a pointer
    // to the caller's variable.
    HRESULT hr = VariantCopyInd(&param.value, &InitialValue);
    if (FAILED(hr)) return hr;
    Guard guard(lock_);
    // The new parameter's index is the former count. Names aren't compared here; a lookup by name
    // returns the first match.
    params_.push_back(std::move(param));
    return S_OK;
  });
}

HRESULT CCommand::DeleteParam(VARIANT Key) {
  return KxMethod(this, "DeleteParam", [&]() -> HRESULT {
    Guard guard(lock_);
    // Later parameters move down: after index 0 of three is deleted, the former 1 and 2 are 0 and
    // 1.
    params_.erase(params_.begin() + static_cast<std::ptrdiff_t>(IndexOfKey(Key)));
    return S_OK;
  });
}

HRESULT CCommand::DeleteParams() {
  return KxMethod(this, "DeleteParams", [&]() -> HRESULT {
    Guard guard(lock_);
    params_.clear();
    return S_OK;
  });
}

HRESULT CCommand::get_ParamType(LONG Index, LONG* pVal) {
  return KxMethod(this, "get_ParamType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    if (Index < 0 || static_cast<size_t>(Index) >= params_.size()) RaiseParam(PARAM_E_NOT_FOUND);
    *pVal = params_[static_cast<size_t>(Index)].type;
    return S_OK;
  });
}

HRESULT CCommand::get_CommandText(BSTR* pVal) {
  return KxMethod(this, "get_CommandText", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = commandText_.AllocSysString();
    return S_OK;
  });
}

HRESULT CCommand::put_CommandText(BSTR newVal) {
  return KxMethod(this, "put_CommandText", [&]() -> HRESULT {
    Guard guard(lock_);
    commandText_ = CBstr(newVal ? newVal : u"");
    commandText_.Trim();
    return commandText_.IsEmpty() ? E_INVALIDARG : S_OK;
  });
}

HRESULT CCommand::get_IndexFields(BSTR* pVal) {
  return KxMethod(this, "get_IndexFields", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = indexFields_.AllocSysString();
    return S_OK;
  });
}

HRESULT CCommand::put_IndexFields(BSTR newVal) {
  return KxMethod(this, "put_IndexFields", [&]() -> HRESULT {
    Guard guard(lock_);
    // A null becomes an empty text; the value takes effect with the next Execute.
    indexFields_ = CBstr(newVal ? newVal : u"");
    return S_OK;
  });
}

HRESULT CCommand::get_AffectedRows(LONG* pVal) {
  return KxMethod(this, "get_AffectedRows", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // Stays 0 until a run has succeeded; a failed Execute leaves the earlier count.
    Guard guard(lock_);
    *pVal = affectedRows_;
    return S_OK;
  });
}

// Writes one record per parameter in list order: item 0 is the name, 1 the type, 2 the value as
// text.
CBstr CCommand::ParameterRecords() const {
  CBstr records;
  for (const Param& param : params_) {
    _variant_t text;
    HRESULT hr = VariantChangeType(&text, const_cast<_variant_t*>(&param.value), 0, VT_BSTR);
    // One value without a text form, such as VT_NULL, stops the whole run before anything is
    // opened.
    if (FAILED(hr)) _com_issue_error(hr);
    CFRec record;
    record.AddItem(u"0", param.name.GetString());
    record.AddLong(u"1", param.type);
    record.AddItem(u"2", text.bstrVal ? text.bstrVal : u"");
    records += record.GetRecordString();
  }
  return records;
}

// Reads only readOnly_ from the command and takes the link as an argument, so the worker can call
// it without lock_ and with its own link.
CComPtr<CRecordset> CCommand::NewRecordset(const CRemApiLinkXPtr& link) const {
  CComPtr<CRecordset> recordset;
  const HRESULT hr = KxCreate<CRecordset>(&recordset, link, readOnly_);
  if (FAILED(hr)) _com_issue_error(hr);
  return recordset;
}

HRESULT CCommand::Execute(IDispatch** pRecordset) {
  return KxMethod(this, "Execute", [&]() -> HRESULT {
    if (!pRecordset) return E_POINTER;
    *pRecordset = nullptr;
    Guard guard(lock_);
    const std::u16string text(commandText_.GetString(), static_cast<size_t>(commandText_.GetLength()));
    // Checked before a recordset is made: two placeholders with three parameters is refused, just
    // as with one.
    if (Statement::CountPlaceholders(text) != static_cast<long>(params_.size()))
      throw CGenException(PARAM_E_WRONG_NUM, u"Wrong number of parameters");
    CComPtr<CRecordset> recordset = NewRecordset(link_);
    // lock_ stays held during the call, so the statement and parameters can't change under it and
    // other members wait.
    const HRESULT hr = recordset->Open(commandText_, ParameterRecords(), indexFields_);
    if (FAILED(hr)) return hr;
    affectedRows_ = recordset->AffectedRows();
    *pRecordset = static_cast<IRecordset*>(recordset.Detach());
    return S_OK;
  });
}

namespace Global {

// On success the caller owns one reference, seen as ICommand2; on failure the result stays null.
HRESULT MakeCommand(const CRemApiLinkXPtr& link, bool validated, bool readOnly, IDispatch** command) {
  if (!command) return E_POINTER;
  *command = nullptr;
  CComPtr<CCommand> made;
  const HRESULT hr = KxCreate<CCommand>(&made, link, validated, readOnly);
  if (FAILED(hr)) return hr;
  *command = static_cast<ICommand2*>(made.Detach());
  return S_OK;
}

}  // namespace Global
