// CRecordset (coclass Recordset): the columns and rows a statement gave back, with a cursor over
// the rows of the main result. A command makes one for every run and gives it a copy of its link;
// the recordset runs the statement itself, on the checked road (Open: the kind, the user's rights,
// RunQuery) or the streamed one (ExecuteStreamedQuery: GetQueryResultByStream into a result
// file). A select run with index fields fills the index result and leaves the main result, and
// the cursor on it, as they were.
//
// Threads: every member runs under the recordset's lock, server calls included.
#pragma once

#include <memory>
#include <mutex>

#include "connection/kx_base.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/query/result_set.h"
#include "metadata/query/statement_text.h"
#include "metadata_query.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class CRecordset : public IDispatchImpl<IRecordset>,
                   public KxSupportErrorInfoOf<CRecordset>,
                   public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CRecordset>,
                   public CKxBase {
  KX_COCLASS(CRecordset, Recordset)

 public:
  CRecordset();
  ~CRecordset() override;

  // A command's recordset: a copy of its link; a read-only command's recordset may only select.
  void Init(const CRemApiLinkXPtr& link, bool readOnly);

  // IColumnInfo: the main result's columns.
  HRESULT get_ColCount(LONG* pVal) override;
  HRESULT get_ColSize(LONG Index, LONG* pVal) override;
  HRESULT get_ColType(LONG Index, LONG* pVal) override;
  HRESULT get_ColName(LONG Index, BSTR* pVal) override;
  HRESULT get_ColIndex(BSTR Name, LONG* pVal) override;

  // IRecordset.
  HRESULT get_FieldValue(VARIANT FieldKey, VARIANT* pVal) override;
  HRESULT put_FieldValue(VARIANT FieldKey, VARIANT newVal) override;
  HRESULT get_RecordCount(LONG* pVal) override;
  HRESULT get_BOR(VARIANT_BOOL* pVal) override;
  HRESULT get_EOR(VARIANT_BOOL* pVal) override;
  HRESULT get_CacheSize(LONG* pVal) override;
  HRESULT put_CacheSize(LONG newVal) override;
  HRESULT get_Position(LONG* pVal) override;
  HRESULT put_Position(LONG newVal) override;
  HRESULT First() override;
  HRESULT Next() override;
  HRESULT Prev() override;
  HRESULT Last() override;
  HRESULT Clone(IDispatch** pRecordset) override;
  // 6003 for a recordset that holds no statement (one made by ExecuteQuery); nothing is sent.
  HRESULT Refresh(LONG Range, LONG Low, LONG High) override;

  // The checked road. Each argument replaces the stored one unless it is empty or "-". S_OK or
  // S_FALSE (the check's 0 or 1), else the failure with its error information; own errors are
  // raised (CGenException), server failures too (KxInterfaceError). Failures leave the results
  // as they were.
  HRESULT Open(const CBstr& statement, const CBstr& parameters, const CBstr& indexFields);
  // The streamed road: no rights check on a full command, the parameters not sent; the result
  // file is removed whatever the outcome. status: EXEC_QUERY_STATUS, -1 without it. Failures as
  // Open's.
  HRESULT ExecuteStreamedQuery(const CBstr& statement, LONG limit, LONG& status);
  // The kind of the stored statement.
  Statement::Kind ClassifyStatement() const;
  // S_OK (permitted after a check), S_FALSE (no check applies, or the recordset may not run the
  // kind), or the refusal.
  HRESULT CheckStatementPermission();
  // Fills the main result from a structure record and a data text and puts the cursor on its
  // first row; 1002 "Returned result is not valid FREC" (raised) for a malformed row record, the
  // result then left as it was. The Excel report queries fill their recordsets through it too.
  void FillResult(const WCHAR* structure, const WCHAR* data);

  LONG AffectedRows() const;

 private:
  typedef std::lock_guard<std::recursive_mutex> Guard;

  bool ReadOnly() const { return canSelect_ && !canUpdate_ && !canDelete_ && !canInsert_; }
  // The column of a FieldValue key; -1 for an unknown name or a position past the columns.
  // Raises 1240 "Column is not found." for a key that is no name and no number.
  LONG ColumnOfKey(const VARIANT& key) const;
  // The cursor's row parsed, made on first use after a move.
  CFRec& CurrentRow();
  void MoveTo(size_t row);
  // The check steps of the writes (the write checks reached through their seam).
  HRESULT CheckWrite(Statement::Kind kind);
  // The second-statement and INTO rules of the select-only and read-only texts.
  void CheckStatementText(Statement::Kind kind) const;

  mutable std::recursive_mutex lock_;
  CBstr statement_;
  CBstr parameters_;
  CBstr indexFields_;
  CResultSet indexResult_;
  CResultSet mainResult_;
  size_t cursor_ = 0;
  LONG cacheSize_ = 0;
  bool canSelect_ = true;
  bool canUpdate_ = true;
  bool canDelete_ = true;
  bool canInsert_ = true;
  std::unique_ptr<CFRec> currentRow_;
  LONG affectedRows_ = 0;
};
