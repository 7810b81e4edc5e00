/*
 * Serves a held query result to COM callers: column facts, a cursor over the rows, and reads and
 * writes of single fields. The COM entry points pass their body to KxMethod and take lock_ inside
 * it before touching shared state. The cursor selects a row whose text is parsed only on first
 * use; MoveTo drops that parsed copy, and CurrentRow makes it again. A field write changes the
 * parsed row and then rewrites the stored text, so both stay in step. The results themselves come
 * from Open and FillResult, or from Clone.
 */
#include "kx/com/combstr.h"
#include "metadata/query/recordset.h"

#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

const WCHAR kColumnNotFound[] = u"Column is not found.";
const WCHAR kColumnOutOfRange[] = u"Column number is out of range.";

// Both column failures carry the same code, COL_E_NOT_FOUND; only the text tells an unknown name
// from a bad position.
[[noreturn]] void RaiseColumn(const WCHAR* text) { throw CGenException(COL_E_NOT_FOUND, text); }

}  // namespace

CRecordset::CRecordset() = default;
// Defined here, where cfrec.h is included: the header only forward-declares CFRec, and unique_ptr
// needs the whole type to delete it.
CRecordset::~CRecordset() = default;

// Clears the three write flags and leaves canSelect_ set, the combination ReadOnly() tests for. It
// takes no lock, so it must run before other threads can reach the object.
void CRecordset::Init(const CRemApiLinkXPtr& link, bool readOnly) {
  link_ = link;
  canUpdate_ = canDelete_ = canInsert_ = !readOnly;
}

// The count from the last Open whose server call succeeded; the streamed road does not change it.
LONG CRecordset::AffectedRows() const {
  Guard guard(lock_);
  return affectedRows_;
}

HRESULT CRecordset::get_ColCount(LONG* pVal) {
  return KxMethod(this, "get_ColCount", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = static_cast<LONG>(mainResult_.ColumnCount());
    return S_OK;
  });
}

HRESULT CRecordset::get_ColSize(LONG Index, LONG* pVal) {
  return KxMethod(this, "get_ColSize", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = -1;
    Guard guard(lock_);
    // Positions count from zero: with 3 columns, 0 to 2 pass and 3 raises. The caller then finds
    // the -1 written above.
    if (Index < 0 || static_cast<size_t>(Index) >= mainResult_.ColumnCount()) RaiseColumn(kColumnOutOfRange);
    *pVal = mainResult_.Column(static_cast<size_t>(Index)).size;
    return S_OK;
  });
}

HRESULT CRecordset::get_ColType(LONG Index, LONG* pVal) {
  return KxMethod(this, "get_ColType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = -1;
    Guard guard(lock_);
    if (Index < 0 || static_cast<size_t>(Index) >= mainResult_.ColumnCount()) RaiseColumn(kColumnOutOfRange);
    *pVal = mainResult_.Column(static_cast<size_t>(Index)).type;
    return S_OK;
  });
}

HRESULT CRecordset::get_ColName(LONG Index, BSTR* pVal) {
  return KxMethod(this, "get_ColName", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocString(u"");
    Guard guard(lock_);
    if (Index < 0 || static_cast<size_t>(Index) >= mainResult_.ColumnCount()) RaiseColumn(kColumnOutOfRange);
    // The empty string set first gives the caller a valid BSTR when the range check raises. It
    // must be freed here, or replacing the pointer would leak it.
    SysFreeString(*pVal);
    *pVal = SysAllocString(mainResult_.Column(static_cast<size_t>(Index)).name.c_str());
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CRecordset::get_ColIndex(BSTR Name, LONG* pVal) {
  return KxMethod(this, "get_ColIndex", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // A null BSTR counts as the empty name. For an unknown name the caller gets both the error and
    // -1 in pVal.
    Guard guard(lock_);
    *pVal = mainResult_.ColumnIndex(Name ? std::u16string(Name, SysStringLen(Name)) : std::u16string());
    if (*pVal < 0) RaiseColumn(kColumnNotFound);
    return S_OK;
  });
}

// A string key is a name even when it holds digits: "2" looks for a column called 2, while the
// number 2 means the third column. One level of by-reference VARIANT is unwrapped first.
LONG CRecordset::ColumnOfKey(const VARIANT& key) const {
  const VARIANT* value = &key;
  if (value->vt == (VT_VARIANT | VT_BYREF) && value->pvarVal) value = value->pvarVal;
  if (value->vt == VT_BSTR)
    return mainResult_.ColumnIndex(value->bstrVal ? std::u16string(value->bstrVal, SysStringLen(value->bstrVal))
                                                  : std::u16string());
  VARIANT number;
  VariantInit(&number);
  // A VT_I4 result owns no memory, so number needs no VariantClear on the ways out.
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(value), 0, VT_I4))) RaiseColumn(kColumnNotFound);
  // A negative position counts as past the columns.
  if (number.lVal < 0 || static_cast<size_t>(number.lVal) >= mainResult_.ColumnCount()) return -1;
  return number.lVal;
}

// The cursor must stand on a row, since Row does not check its index; both FieldValue members test
// this first. The reference holds until the next MoveTo.
CFRec& CRecordset::CurrentRow() {
  if (!currentRow_) {
    currentRow_ = std::make_unique<CFRec>(mainResult_.Row(cursor_).record.c_str());
    currentRow_->ReadRecord();
  }
  return *currentRow_;
}

// Takes any position unchecked, including RowCount() for "past the last row". The parsed row is
// dropped even if the position stays the same, because the result under it may have been replaced.
void CRecordset::MoveTo(size_t row) {
  cursor_ = row;
  currentRow_.reset();
}

HRESULT CRecordset::get_FieldValue(VARIANT FieldKey, VARIANT* pVal) {
  return KxMethod(this, "get_FieldValue", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    Guard guard(lock_);
    if (cursor_ >= mainResult_.RowCount()) RaiseColumn(kColumnNotFound);
    const LONG column = ColumnOfKey(FieldKey);
    // S_FALSE with an empty VARIANT stands for an unknown column as well as for an absent or empty
    // value.
    if (column < 0) return S_FALSE;
    const WCHAR* value = CurrentRow().GetValuePos(column);
    if (!value || !*value) return S_FALSE;
    pVal->vt = VT_BSTR;
    pVal->bstrVal = SysAllocString(value);
    return pVal->bstrVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CRecordset::put_FieldValue(VARIANT FieldKey, VARIANT newVal) {
  return KxMethod(this, "put_FieldValue", [&]() -> HRESULT {
    Guard guard(lock_);
    if (cursor_ >= mainResult_.RowCount()) RaiseColumn(kColumnNotFound);
    const LONG column = ColumnOfKey(FieldKey);
    if (column < 0) return S_OK;
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, &newVal, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    CFRec& row = CurrentRow();
    if (column < row.GetNumberOfAttributes()) row.SetValuePos(column, text.bstrVal ? text.bstrVal : u"");
    VariantClear(&text);
    // A row may hold fewer items than there are columns: with 2 items, column 2 is left unwritten
    // and the call still succeeds. The test stands after VariantClear so that the text is freed on
    // this path too.
    if (column >= row.GetNumberOfAttributes()) return S_OK;
    CRowData& data = mainResult_.Row(cursor_);
    // Rebuilds the row's stored text; without this the new value would be lost when the cursor
    // moves.
    const CBstr written = row.GetRecordString();
    data.record.assign(written.GetString(), static_cast<size_t>(written.GetLength()));
    if (static_cast<size_t>(column) < data.modified.size()) data.modified[static_cast<size_t>(column)] = true;
    return S_OK;
  });
}

HRESULT CRecordset::get_RecordCount(LONG* pVal) {
  return KxMethod(this, "get_RecordCount", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = static_cast<LONG>(mainResult_.RowCount());
    return S_OK;
  });
}

HRESULT CRecordset::get_BOR(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_BOR", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // An empty result is at both ends at once: BOR and EOR are both true.
    Guard guard(lock_);
    *pVal = mainResult_.RowCount() == 0 || cursor_ == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CRecordset::get_EOR(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_EOR", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = cursor_ >= mainResult_.RowCount() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CRecordset::get_CacheSize(LONG* pVal) {
  return KxMethod(this, "get_CacheSize", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = cacheSize_;
    return S_OK;
  });
}

HRESULT CRecordset::put_CacheSize(LONG newVal) {
  return KxMethod(this, "put_CacheSize", [&]() -> HRESULT {
    Guard guard(lock_);
    cacheSize_ = newVal;
    return S_OK;
  });
}

HRESULT CRecordset::get_Position(LONG* pVal) {
  return KxMethod(this, "get_Position", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    Guard guard(lock_);
    *pVal = static_cast<LONG>(cursor_);
    return S_OK;
  });
}

HRESULT CRecordset::put_Position(LONG newVal) {
  return KxMethod(this, "put_Position", [&]() -> HRESULT {
    Guard guard(lock_);
    // A position outside the rows is ignored without an error. With 5 rows, 0 to 4 move the cursor
    // and 5 does not, so the end position is reached through Next.
    if (newVal >= 0 && static_cast<size_t>(newVal) < mainResult_.RowCount()) MoveTo(static_cast<size_t>(newVal));
    return S_OK;
  });
}

HRESULT CRecordset::First() {
  return KxMethod(this, "First", [&]() -> HRESULT {
    Guard guard(lock_);
    MoveTo(0);
    return S_OK;
  });
}

HRESULT CRecordset::Next() {
  return KxMethod(this, "Next", [&]() -> HRESULT {
    Guard guard(lock_);
    // Stops one past the last row: with 3 rows the cursor goes from 2 to 3, where EOR is true, and
    // stays there.
    MoveTo(cursor_ < mainResult_.RowCount() ? cursor_ + 1 : cursor_);
    return S_OK;
  });
}

HRESULT CRecordset::Prev() {
  return KxMethod(this, "Prev", [&]() -> HRESULT {
    Guard guard(lock_);
    MoveTo(cursor_ > 0 ? cursor_ - 1 : 0);
    return S_OK;
  });
}

HRESULT CRecordset::Last() {
  return KxMethod(this, "Last", [&]() -> HRESULT {
    Guard guard(lock_);
    // The test keeps RowCount() - 1 from wrapping round on an empty result.
    if (mainResult_.RowCount() > 0) MoveTo(mainResult_.RowCount() - 1);
    else MoveTo(cursor_);
    return S_OK;
  });
}

HRESULT CRecordset::Clone(IDispatch** pRecordset) {
  return KxMethod(this, "Clone", [&]() -> HRESULT {
    if (!pRecordset) return E_POINTER;
    *pRecordset = nullptr;
    Guard guard(lock_);
    // Releases the new object if a later step fails; on success Detach hands its reference to the
    // caller. Both results are copied by value, so edits in one recordset do not show in the
    // other.
    CComPtr<CRecordset> clone;
    HRESULT hr = KxCreate<CRecordset>(&clone, link_, ReadOnly());
    if (FAILED(hr)) return hr;
    clone->statement_ = statement_;
    clone->parameters_ = parameters_;
    clone->indexResult_ = indexResult_;
    clone->mainResult_ = mainResult_;
    clone->cacheSize_ = cacheSize_;
    clone->affectedRows_ = affectedRows_;
    // The clone's cursor stands on the first row of the main result, as every member reads it.
    clone->MoveTo(0);
    *pRecordset = static_cast<IRecordset*>(clone.Detach());
    return S_OK;
  });
}

HRESULT CRecordset::Refresh(LONG Range, LONG Low, LONG High) {
  static_cast<void>(Low);
  static_cast<void>(High);
  return KxMethod(this, "Refresh", [&]() -> HRESULT {
    if (Range == 1 || Range == 2) return S_OK;
    Guard guard(lock_);
    if (statement_.IsEmpty()) throw CGenException(KxOLE_OBJECT_NOT_INITIALIZED, u"The recordset holds no statement to run again.");
    // Each "-" keeps the stored text, so the same statement, parameters and index fields run
    // again. Open takes lock_ a second time, which the recursive mutex allows.
    const HRESULT hr = Open(CBstr(u"-"), CBstr(u"-"), CBstr(u"-"));
    return FAILED(hr) ? hr : S_OK;
  });
}
