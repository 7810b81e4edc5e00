// The engine's binding, lock, per-column operations, text, cross and union filters and limits.
#include <new>

#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "defects_seams.h"
#include "framework_seams.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/system_fields_filter_columns.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT CopyOut(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  // An empty text still gives an allocated BSTR, so null can only mean that the allocation failed.
  // The caller frees the result.
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A decimal text as a number; 0 when it does not read as one.
LONG DecimalOf(const CBstr& text) {
  const WCHAR* c = text.GetString();
  while (*c == u' ') ++c;
  bool negative = false;
  if (*c == u'-' || *c == u'+') negative = *c++ == u'-';
  long long value = 0;
  // Reading stops at the first character that is not a digit, so "12x" gives 12 and a text without
  // digits gives 0.
  for (; *c >= u'0' && *c <= u'9'; ++c) {
    value = value * 10 + (*c - u'0');
    // The test inside the loop keeps value from overflowing on long texts. The bound is
    // 2147483648, one above the largest LONG, so that "-2147483648" still reads.
    if (value > 0x80000000LL) return 0;
  }
  return static_cast<LONG>(negative ? -value : value);
}

CBstr NumberText(LONG value) { return CBstr(static_cast<int>(value)); }

// What SetXFilter and put_UFilter leave alone.
bool IsNoFilterText(const CBstr& text) { return text.IsBlank() || text.CompareNoCase(u"[Filter]") == 0; }

}  // namespace

CBaseFilter::CBaseFilter() { InitializeCriticalSection(&lock_); }

// The references are dropped while the critical section still exists, because their release can
// run other objects' code. The lock goes last.
CBaseFilter::~CBaseFilter() {
  cachedList_.Release();
  owner_.Release();
  historyOwner_.Release();
  projectData_ = ProjectDataRef();
  DeleteCriticalSection(&lock_);
}

void CBaseFilter::Initialize(IBaseFactory* owner, const ProjectDataRef& data, const CBstr& table,
                             const CBstr& context, const CRemApiLinkXPtr& link) {
  // No lock: the engine is bound before anyone else has it, and a factory binds it under its own
  // lock, which must never be taken after the engine's.
  owner_ = owner;
  projectData_ = data;
  tableName = table;
  cacheContext = context;
  link_ = link;
}

// Sets the history flag and the history owner but neither owner_ nor a table name. Operations that
// need the factory therefore test the flag or owner_ before they use it.
void CBaseFilter::InitializeForHistory(IHistory* owner, const ProjectDataRef& data, const CRemApiLinkXPtr& link) {
  historyOwner_ = owner;
  history = true;
  projectData_ = data;
  link_ = link;
}

// A critical section may be entered again by the thread that holds it. The engine relies on this:
// put_Text calls Clear, and GetOrderByFilterText calls put_Text, each with the lock already held.
void CBaseFilter::Lock() { EnterCriticalSection(&lock_); }
void CBaseFilter::Unlock() { LeaveCriticalSection(&lock_); }

// Called by the changes that can make the cached list stale; the next NewList then asks the owner
// again. cachedMarked_ may keep its old value, as it is read only while a list is cached.
void CBaseFilter::ReleaseCachedList() { cachedList_.Release(); }

// Makes a new adapter over the project's system fields at each call. On failure columns stays as
// it was, so callers must test the result before they use it.
HRESULT CBaseFilter::ProjectColumns(std::unique_ptr<IFilterColumns>& columns) {
  CComPtr<CSystemFields> fields;
  const HRESULT hr = Global::GetProjectSystemFields(link_, fields);
  if (FAILED(hr)) return hr;
  columns = std::make_unique<CSystemFieldsFilterColumns>(fields, link_);
  return S_OK;
}

// Creates an empty record when the column has none, so it belongs in setters only. Getters use
// FindRecord; otherwise a mere question would make IsClear answer false.
CBaseFilter::CFilterRec& CBaseFilter::RecordOf(const CBstr& column) { return records[column]; }

const CBaseFilter::CFilterRec* CBaseFilter::FindRecord(const CBstr& column) const {
  const auto found = records.find(column);
  return found == records.end() ? nullptr : &found->second;
}

// ---- per column ----

HRESULT CBaseFilter::get_Filter(const CBstr& column, BSTR* condition) {
  if (!condition) return E_POINTER;
  *condition = nullptr;
  LockGuard guard(*this);
  const CFilterRec* record = FindRecord(column);
  // S_FALSE with a null text tells a column without a record from one whose condition is empty.
  if (!record) return S_FALSE;
  return CopyOut(record->visual, condition);
}

HRESULT CBaseFilter::put_Filter(const CBstr& column, const CBstr& condition, bool validate) {
  LockGuard guard(*this);
  ReleaseCachedList();
  std::unique_ptr<IFilterColumns> columns;
  HRESULT hr = ProjectColumns(columns);
  if (FAILED(hr)) return hr;
  CFilterRec* record = nullptr;
  // Inserting the record may allocate, and an exception must not leave through the COM-style
  // interface, so it becomes an error result here.
  try {
    record = &RecordOf(column);
  } catch (const std::bad_alloc&) {
    return Global::MakeKxError(KxOLE_GENERROR, u"General Stl Error in put_filter", GUID_NULL, GUID_NULL);
  }
  return record->SetCondition(condition, column, *columns, validate);
}

HRESULT CBaseFilter::get_Order(const CBstr& column, LONG* order) {
  if (!order) return E_POINTER;
  *order = 0;
  LockGuard guard(*this);
  const CFilterRec* record = FindRecord(column);
  if (!record) return S_FALSE;
  *order = record->sortPosition;
  return S_OK;
}

HRESULT CBaseFilter::put_Order(const CBstr& column, LONG order) {
  LockGuard guard(*this);
  ReleaseCachedList();
  // The cast covers both ends of the range in one test: -1 becomes 4294967295, which is above 99.
  if (static_cast<ULONG>(order) > 99)
    return Global::MakeKxError(KxOLE_INVALID_PARAM_RANGE, u"Order range 0 - 99", GUID_NULL, GUID_NULL);
  RecordOf(column).sortPosition = order;
  return S_OK;
}

HRESULT CBaseFilter::get_OrderDirection(const CBstr& column, SHORT* direction) {
  if (!direction) return E_POINTER;
  *direction = 0;
  LockGuard guard(*this);
  const CFilterRec* record = FindRecord(column);
  if (!record) return S_FALSE;
  *direction = record->sortDirection;
  return S_OK;
}

HRESULT CBaseFilter::put_OrderDirection(const CBstr& column, SHORT direction) {
  LockGuard guard(*this);
  ReleaseCachedList();
  // Tested before RecordOf, so a refused direction creates no record.
  if (direction != 0 && direction != 1) return E_INVALIDARG;
  RecordOf(column).sortDirection = direction;
  return S_OK;
}

HRESULT CBaseFilter::get_CaseSensitive(const CBstr& column, VARIANT_BOOL* sensitive) {
  if (!sensitive) return E_POINTER;
  *sensitive = VARIANT_TRUE;
  LockGuard guard(*this);
  const CFilterRec* record = FindRecord(column);
  if (!record) return S_FALSE;
  *sensitive = record->caseSensitive ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CBaseFilter::put_CaseSensitive(const CBstr& column, VARIANT_BOOL sensitive) {
  LockGuard guard(*this);
  ReleaseCachedList();
  // Any value but zero counts as true. A column without a record reads as case-sensitive in
  // get_CaseSensitive.
  RecordOf(column).caseSensitive = sensitive != 0;
  return S_OK;
}

// ---- the whole filter ----

HRESULT CBaseFilter::Clear() {
  LockGuard guard(*this);
  ClearState();
  ReleaseCachedList();
  return S_OK;
}

HRESULT CBaseFilter::get_Text(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  LockGuard guard(*this);
  std::unique_ptr<IFilterColumns> columns;
  const HRESULT hr = ProjectColumns(columns);
  if (FAILED(hr)) return hr;
  // The false asks WriteText for the filter's own text; NewList passes true for the request it
  // sends to the owner.
  return CopyOut(WriteText(false, GetTextMarker(), *columns), text);
}

HRESULT CBaseFilter::put_Text(const CBstr& text) {
  LockGuard guard(*this);
  // A blank text leaves the present filter and the cached list alone. To empty the filter, call
  // Clear.
  if (text.IsBlank()) return S_FALSE;
  std::unique_ptr<IFilterColumns> columns;
  // The columns are fetched before Clear, so a failure here keeps the old filter. Once Clear has
  // run, a failure of ReadText does not bring it back.
  HRESULT hr = ProjectColumns(columns);
  if (FAILED(hr)) return hr;
  hr = Clear();
  if (FAILED(hr)) return hr;
  bool found = false;
  hr = ReadText(text, ReadTextMarker(), &found, *columns);
  // Runs whenever ReadText reported the marker, even if the reading itself failed.
  if (found) ParseTextMarker(true);
  return hr;
}

HRESULT CBaseFilter::get_UFilter(const CBstr& type, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  LockGuard guard(*this);
  const auto found = unionFilters.find(type);
  if (found == unionFilters.end()) return S_FALSE;
  return CopyOut(found->second, text);
}

HRESULT CBaseFilter::put_UFilter(const CBstr& type, const CBstr& text) {
  LockGuard guard(*this);
  // A union filter changes which items the list holds.
  ReleaseCachedList();
  // A blank text or "[Filter]" does not remove a union filter stored earlier for the type; the
  // entry stays as it is.
  if (IsNoFilterText(text)) return S_FALSE;
  unionFilters[type] = text;
  return S_OK;
}

HRESULT CBaseFilter::get_DataType(BSTR* table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  LockGuard guard(*this);
  return CopyOut(tableName, table);
}

HRESULT CBaseFilter::GetXFilter(const CBstr& type, VARIANT_BOOL* exists, BSTR* text) {
  // Each result that was given gets its default before the null test, so a caller who passes only
  // one of them still finds it set.
  if (exists) *exists = VARIANT_TRUE;
  if (text) *text = nullptr;
  if (!exists || !text) return E_POINTER;
  LockGuard guard(*this);
  const auto found = crossFilters.find(type);
  if (found == crossFilters.end()) return S_FALSE;
  *exists = found->second.existsInIds;
  return CopyOut(found->second.text, text);
}

HRESULT CBaseFilter::SetXFilter(const CBstr& type, VARIANT_BOOL exists, const CBstr& text) {
  LockGuard guard(*this);
  ReleaseCachedList();
  if (IsNoFilterText(text)) return S_FALSE;
  CrossFilter& cross = crossFilters[type];
  cross.text = text;
  // Stored as exactly VARIANT_TRUE or VARIANT_FALSE, whatever value other than zero came in,
  // because GetXFilter hands it out as it is.
  cross.existsInIds = exists ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CBaseFilter::IsClear(VARIANT_BOOL* clear) {
  if (!clear) return E_POINTER;
  // What counts is that entries exist, not what they hold: put_Order with 0 creates a record, and
  // the filter is no longer clear. The limits and forceRefresh are not looked at.
  LockGuard guard(*this);
  *clear = records.empty() && crossFilters.empty() && unionFilters.empty() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- limits and flags ----

HRESULT CBaseFilter::get_FetchLimit(LONG* limit) {
  if (!limit) return E_POINTER;
  LockGuard guard(*this);
  *limit = fetchLimit.IsEmpty() ? 0 : DecimalOf(fetchLimit);
  return S_OK;
}

HRESULT CBaseFilter::put_FetchLimit(LONG limit) {
  LockGuard guard(*this);
  ReleaseCachedList();
  // Zero is stored as an empty text, which get_FetchLimit turns back into 0.
  fetchLimit = limit == 0 ? CBstr() : NumberText(limit);
  return S_OK;
}

HRESULT CBaseFilter::get_DataLimit(LONG* limit) {
  if (!limit) return E_POINTER;
  LockGuard guard(*this);
  *limit = dataLimit.IsEmpty() ? -2 : DecimalOf(dataLimit);
  return S_OK;
}

HRESULT CBaseFilter::put_DataLimit(LONG limit) {
  LockGuard guard(*this);
  // Here -2 is the value for "not set" and maps to the empty text in both directions. Zero is a
  // real value and is stored as "0".
  dataLimit = limit == -2 ? CBstr() : NumberText(limit);
  return S_OK;
}

HRESULT CBaseFilter::get_ForceRefresh(LONG* force) {
  if (!force) return E_POINTER;
  LockGuard guard(*this);
  *force = forceRefresh ? 1 : 0;
  return S_OK;
}

HRESULT CBaseFilter::put_ForceRefresh(LONG force) {
  LockGuard guard(*this);
  forceRefresh = force != 0;
  return S_OK;
}
