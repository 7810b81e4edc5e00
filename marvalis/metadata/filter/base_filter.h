// CBaseFilter: the engine behind every filter object. Its state (column records, cross and union
// filters, limits, prefix, flags) is a plain value with its text form (writer and reader) and the
// helpers of its conditions; the engine operations guard it with a recursive critical section,
// bind it to its owner (a factory, or a history object) and its project, and keep the last list
// made by NewList until a change makes it stale.
//
// The plain members (the state fields, ClearState, WriteText, ReadText) take no lock: the
// operations below call them under the lock, and tests call them on an engine nobody shares.
//
// Locks: the engine's lock is taken by every operation that reads or changes the state, except
// the date conversions, IsEmptySkipList and the hierarchy flag. The owner's NewList, Filter,
// Fields and entity-type questions run while it is held, so filter before factory is the only
// order; no factory calls a filter a caller holds while holding its own lock.
//
// The project's system fields are reached through the link at each use
// (Global::GetProjectSystemFields): an engine that outlives its project answers 1021.
#pragma once

#include <map>
#include <memory>

#include "KxAPIOLELib_fwd.h"
#include "connection/kx_base.h"
#include "connection/project_data_ref.h"
#include "kx/com/comptr.h"
#include "kx/sync.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class IFilterColumns;
class IFilterValueConverter;

class CBaseFilter : public CKxBase {
 public:
  // One column's condition and sort order.
  class CFilterRec {
   public:
    CBstr visual;   // as the caller typed it
    CBstr logical;  // as the server receives it
    SHORT sortDirection = 0;  // 0 ascending, 1 descending
    LONG sortPosition = 0;    // 0: not sorted
    bool caseSensitive = false;
    CBstr errorPrefix;  // "Filter error in field < label > : "

    // Checks the condition of the column (with validate off: tokens only) and, when accepted,
    // stores the visual text as given and its logical form. A refusal leaves both texts as they
    // were: 1341 "This Field can't be filtered" for a column whose SF_IS_CANFILTER is not "Y",
    // the data type's failure, or the check's refusal (condition_checker.h).
    HRESULT SetCondition(const CBstr& text, const CBstr& column, IFilterColumns& columns, bool validate);
  };

  struct CrossFilter {
    CBstr text;
    VARIANT_BOOL existsInIds = VARIANT_TRUE;
  };

  typedef std::map<CBstr, CFilterRec, CBstrLessNoCase> Records;
  typedef std::map<CBstr, CrossFilter, CBstrLessNoCase> CrossFilters;
  typedef std::map<CBstr, CBstr, CBstrLessNoCase> UnionFilters;

  CBaseFilter();
  ~CBaseFilter() override;
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  // ---- the state ----
  CBstr prefix;
  CBstr tableName;
  CBstr cacheContext;    // the owner factory's list-cache context, kept for the owner
  bool history = false;  // the filter of a history object: its records name the table "HISTORY"
  CrossFilters crossFilters;
  UnionFilters unionFilters;
  Records records;
  CBstr fetchLimit;
  CBstr dataLimit;
  bool forceRefresh = true;

  // Empties records, cross and union filters, prefix and limits; force refresh on.
  void ClearState();

  // The text form (with "VisualFilter") or the request form (without). hierarchyMarker, when not
  // null, is written right after "[Filter]". Never fails.
  CBstr WriteText(bool requestForm, const WCHAR* hierarchyMarker, IFilterColumns& columns) const;

  // Replaces the state with the text's. S_FALSE for a blank text (nothing changes). The first
  // "[Filter]" in any letter case ends the prefix; hierarchyMarker, when not null, is looked for
  // anywhere after it and taken out where it stands (hierarchyFound tells). A malformed record fails with 5100 "Bad filter format.",
  // a refused condition with the check's error; what was read before stays.
  HRESULT ReadText(const CBstr& text, const WCHAR* hierarchyMarker, bool* hierarchyFound, IFilterColumns& columns);

  // The value as is, or in double quotes with backslashes and double quotes escaped when it holds
  // an apostrophe, a space, a double quote, a backslash, "<", ">" or "=".
  static CBstr QuoteIfNeeded(const CBstr& value);

  // The condition checked and converted by the converter on a scratch record (validate on), as a
  // new BSTR in out. Any failure inside that is not an HRESULT becomes 1341.
  static HRESULT ConvertDateCondition(LONG dataType, const CBstr& column, const IFilterValueConverter& converter,
                                      bool allowEqualsBeforeDateWord, const CBstr& text, BSTR* out,
                                      IFilterColumns& columns);

  // ---- binding (once, before the object is handed out; takes no lock) ----
  // A factory's filter: the owner (may be null: the connection's date converter), the project
  // data, the table, the factory's list-cache context and the link.
  void Initialize(IBaseFactory* owner, const ProjectDataRef& data, const CBstr& table, const CBstr& context,
                  const CRemApiLinkXPtr& link);
  // A history object's filter: no table; its records name the table "HISTORY".
  void InitializeForHistory(IHistory* owner, const ProjectDataRef& data, const CRemApiLinkXPtr& link);

  virtual void Lock();
  virtual void Unlock();

  // ---- per column (names match without regard to case) ----
  // S_FALSE and null without a record.
  virtual HRESULT get_Filter(const CBstr& column, BSTR* condition);
  // Releases the cached list, makes the record when needed and sets its condition (validate off:
  // tokens only). 1002 "General Stl Error in put_filter" when the record cannot be stored.
  virtual HRESULT put_Filter(const CBstr& column, const CBstr& condition, bool validate);
  // 0 and S_FALSE without a record.
  virtual HRESULT get_Order(const CBstr& column, LONG* order);
  // Releases the cached list; 5102 "Order range 0 - 99" outside 0..99.
  virtual HRESULT put_Order(const CBstr& column, LONG order);
  virtual HRESULT get_OrderDirection(const CBstr& column, SHORT* direction);
  // Releases the cached list; E_INVALIDARG for anything but 0 and 1.
  virtual HRESULT put_OrderDirection(const CBstr& column, SHORT direction);
  // VARIANT_TRUE and S_FALSE without a record.
  virtual HRESULT get_CaseSensitive(const CBstr& column, VARIANT_BOOL* sensitive);
  virtual HRESULT put_CaseSensitive(const CBstr& column, VARIANT_BOOL sensitive);

  // ---- the whole filter ----
  // Empties the state (force refresh on) and releases the cached list.
  virtual HRESULT Clear();
  // The cached list when it is still current, else the owner's list of the request form (a
  // factory's with "[force_refresh]" in front while the flag is on), kept as the cached list.
  // E_NOTIMPL without owner.
  virtual HRESULT NewList(IList** list);
  // The owner factory's Fields; S_OK and null for a history filter; E_NOTIMPL without owner.
  virtual HRESULT get_Fields(IList** fields);
  // The cached list's IFactoryList.Refresh; S_FALSE for a history filter or without a list.
  virtual HRESULT Refresh();
  virtual HRESULT get_Text(BSTR* text);
  // S_FALSE for a blank text; else Clear, then the text read; a failure keeps what was read.
  virtual HRESULT put_Text(const CBstr& text);
  // S_FALSE and null without a union filter of the type.
  virtual HRESULT get_UFilter(const CBstr& type, BSTR* text);
  // Releases the cached list; S_FALSE and no change for "[Filter]" or a blank text.
  virtual HRESULT put_UFilter(const CBstr& type, const CBstr& text);
  virtual HRESULT get_DataType(BSTR* table);
  // exists is VARIANT_TRUE first; S_FALSE and null without a cross filter of the type.
  virtual HRESULT GetXFilter(const CBstr& type, VARIANT_BOOL* exists, BSTR* text);
  // Releases the cached list; S_FALSE and no change for "[Filter]" or a blank text.
  virtual HRESULT SetXFilter(const CBstr& type, VARIANT_BOOL exists, const CBstr& text);
  // No column records, cross or union filters (prefix and limits do not count).
  virtual HRESULT IsClear(VARIANT_BOOL* clear);
  // The owner factory's ISupportEntityTypes members; the out is cleared first; S_OK and the
  // cleared out for a history filter; E_NOTIMPL without a factory or without that interface.
  virtual HRESULT GetTypedFields(const CBstr& type, IList** fields);
  virtual HRESULT IsFieldRelevantToType(const CBstr& field, const CBstr& type, VARIANT_BOOL* relevant);
  virtual HRESULT IsFieldRequiredInType(const CBstr& field, const CBstr& type, VARIANT_BOOL* required);
  // The list-cache marks of a text (list_filter_marks.h) as 1 or 0; both outs 0 first, E_POINTER
  // for a null one. Looks at the text only.
  virtual HRESULT IsEmptySkipList(const CBstr& text, LONG* skipList, LONG* isEmpty);
  // The text, read into this filter, sorted by the column ascending when none of the owner's
  // fields is sorted; the tail of a grouping request (from three characters before its second
  // "GROUPING") kept after it. S_FALSE and the text unchanged for "[empty]" and texts that are no
  // filter; E_NOTIMPL without owner factory.
  virtual HRESULT GetOrderByFilterText(const CBstr& text, const CBstr& column, BSTR* ordered);
  // A new filter of the owner factory with this filter's text form; E_NOTIMPL without owner
  // factory.
  virtual HRESULT get_Clone(IDispatch** clone);

  // ---- date conditions (no lock) ----
  // 5 (DATE) or 25 (DATETIME, the date-time converters), else E_INVALIDARG; no column, so the
  // system fields are not asked. E_INVALIDARG for a null out.
  virtual HRESULT ConvertVisualToLogicalDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* out);
  // The column's data type from the system fields; the date converter; E_INVALIDARG for a null
  // argument.
  virtual HRESULT ConvertVisualToLogicalDate(BSTR column, BSTR text, BSTR* out);
  // As the visual-to-logical one, but E_INVALIDARG for a null text and E_POINTER for a null out.
  virtual HRESULT ConvertLogicalToVisualDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* out);
  virtual HRESULT ConvertLogicalToVisualDate(BSTR column, BSTR text, BSTR* out);

  // ---- limits and flags ----
  // 0 for none.
  virtual HRESULT get_FetchLimit(LONG* limit);
  // Releases the cached list; 0 removes the limit.
  virtual HRESULT put_FetchLimit(LONG limit);
  // -2 for none.
  virtual HRESULT get_DataLimit(LONG* limit);
  // -2 removes the limit; the cached list stays (the data limit sizes only the values fetched
  // with the ids).
  virtual HRESULT put_DataLimit(LONG limit);
  // 1 or 0.
  virtual HRESULT get_ForceRefresh(LONG* force);
  // On for any non-zero value; the cached list stays.
  virtual HRESULT put_ForceRefresh(LONG force);

  // ---- the hierarchy marker hooks (a hierarchy filter's) ----
  // The marker written right after "[Filter]": none here.
  virtual const WCHAR* GetTextMarker() const { return nullptr; }
  // The marker the reader looks for after "[Filter]": none here.
  virtual const WCHAR* ReadTextMarker() const { return nullptr; }
  // Told whether the reader found it: no action here.
  virtual void ParseTextMarker(bool) {}

  // The date part of a text read as a date, in the user's locale; out untouched when the text is
  // no date.
  static void DateToLocaleText(const CBstr& text, CBstr& out);

  // Scope guard of the engine's lock.
  class LockGuard {
   public:
    explicit LockGuard(CBaseFilter& filter) : filter_(filter) { filter_.Lock(); }
    ~LockGuard() { filter_.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    CBaseFilter& filter_;
  };

 protected:
  // Drops the cached list (under the lock).
  void ReleaseCachedList();
  // The project's system fields as the reader, writer and checker ask them, as they stand now.
  HRESULT ProjectColumns(std::unique_ptr<IFilterColumns>& columns);

 private:
  // A conversion by data type (no column).
  HRESULT ConvertDate(LONG dataType, const CBstr& column, const IFilterValueConverter& converter, bool allow,
                      const CBstr& text, BSTR* out);
  HRESULT ConvertColumnDate(BSTR column, BSTR text, BSTR* out, const IFilterValueConverter& converter);
  // The record of a column, made when missing; throws std::bad_alloc when it cannot be.
  CFilterRec& RecordOf(const CBstr& column);
  const CFilterRec* FindRecord(const CBstr& column) const;

  CRITICAL_SECTION lock_;
  ProjectDataRef projectData_;
  CComPtr<IBaseFactory> owner_;
  CComPtr<IHistory> historyOwner_;
  CComPtr<IList> cachedList_;
  // The hierarchy marker the cached list's request was written with: a list made with the other
  // one answers another question and is dropped by the next NewList.
  bool cachedMarked_ = false;
};
