// CCommand (coclass Command): a statement with named parameters that a client runs against the
// project database. Execute runs it on the checked road; ExecuteQuery on the streamed road,
// synchronously or on a worker thread that the client polls (IsActionFinished) and may stop
// (Cancel). The worker calls the server on a clone of the transport, so a cancel stops the query
// and nothing else of the connection.
//
// Threads: every member runs under the command's lock. The worker meets the command only through
// its holder, whose lock is always taken last; it holds a reference on the command for its whole
// run, so the last reference may drop on the worker.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "connection/kx_base.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_query.h"
#include "runtime/strings/cbstr.h"

struct CQueryResultHolder;

class CCommand : public IDispatchImpl<ICommand2>,
                 public KxSupportErrorInfoOf<CCommand>,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCommand>,
                 public CKxBase {
  KX_COCLASS(CCommand, Command)

 public:
  CCommand();
  ~CCommand() override;

  // validated: the connection's caller passed its validation (ExecuteQuery is open to it);
  // readOnly: the command's recordsets may only select.
  void Init(const CRemApiLinkXPtr& link, bool validated, bool readOnly);

  // IParam. A key converts to an index, else its text is a name (letter case ignored); 1201 for
  // neither a valid index nor a known name.
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_ParamValue(VARIANT Key, VARIANT* pVal) override;
  HRESULT put_ParamValue(VARIANT Key, VARIANT newVal) override;
  HRESULT get_ParamName(LONG Index, BSTR* pVal) override;
  HRESULT get_ParamIndex(BSTR Name, LONG* pVal) override;
  HRESULT AddParam(BSTR Name, VARIANT InitialValue) override;
  HRESULT DeleteParam(VARIANT Key) override;
  HRESULT DeleteParams() override;
  HRESULT get_ParamType(LONG Index, LONG* pVal) override;

  // ICommand.
  HRESULT get_CommandText(BSTR* pVal) override;
  HRESULT put_CommandText(BSTR newVal) override;
  HRESULT get_IndexFields(BSTR* pVal) override;
  HRESULT put_IndexFields(BSTR newVal) override;
  HRESULT Execute(IDispatch** pRecordset) override;
  HRESULT get_AffectedRows(LONG* pVal) override;

  // ICommand2. A second asynchronous run while one is pending fails with 5021 and leaves the
  // first alone; a worker that cannot start leaves no pending run.
  HRESULT ExecuteQuery(LONG Limit, LONG* pintTruncationStatus, VARIANT_BOOL synchronous,
                       IDispatch** pRecordset) override;
  HRESULT Cancel() override;
  HRESULT IsActionFinished(IDispatch** ppRecordset, LONG* pintTruncationStatus, VARIANT_BOOL* pIsFinished) override;

 private:
  struct Param {
    CBstr name;
    LONG type = 0;
    _variant_t value;
  };

  // The position of the parameter a key names; raises 1201 or 1202.
  size_t IndexOfKey(const VARIANT& key) const;
  // The parameter records the server receives; raises a value's conversion failure.
  CBstr ParameterRecords() const;
  // A new recordset with a copy of the link and the command's permission.
  CComPtr<class CRecordset> NewRecordset(const CRemApiLinkXPtr& link) const;
  static DWORD QueryWorker(void* start);
  void RunQuery(const std::shared_ptr<CQueryResultHolder>& holder);

  std::mutex lock_;
  CBstr commandText_;
  CBstr indexFields_;
  std::vector<Param> params_;
  LONG affectedRows_ = 0;
  bool validated_ = false;
  bool readOnly_ = false;
  std::mutex holderLock_;
  std::shared_ptr<CQueryResultHolder> holder_;
};

namespace Global {

// The connection's command maker: a new command on a copy of the link.
[[nodiscard]] HRESULT MakeCommand(const CRemApiLinkXPtr& link, bool validated, bool readOnly, IDispatch** command);

}  // namespace Global
