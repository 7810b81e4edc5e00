// The streamed road of a command: ExecuteQuery (synchronous or on a worker), Cancel and
// IsActionFinished.
#include "connection/server_link_calls.h"
#include "kx/com/activation.h"
#include "kx/thread.h"
#include "kx/com/combstr.h"
#include "metadata/query/command.h"
#include "metadata/query/query_result_holder.h"
#include "metadata/query/recordset.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

// What a worker thread starts with: its reference on the command and its run.
struct WorkerStart {
  CComPtr<CCommand> command;
  std::shared_ptr<CQueryResultHolder> holder;
};

}  // namespace

// A synchronous run holds lock_ until the server has answered. An asynchronous one returns S_OK
// with a null recordset as soon as the worker is started, and IsActionFinished delivers the
// outcome later.
HRESULT CCommand::ExecuteQuery(LONG Limit, LONG* pintTruncationStatus, VARIANT_BOOL synchronous,
                               IDispatch** pRecordset) {
  return KxMethod(this, "ExecuteQuery", [&]() -> HRESULT {
    if (!pRecordset) return E_POINTER;
    *pRecordset = nullptr;
    Guard guard(lock_);
    if (!validated_)
      throw CGenException(KxOLE_INVALID_OBJECT, u"This object is unknown or not supported by the function");
    if (synchronous) {
      // Needed only here; an asynchronous caller passes the pointer to IsActionFinished instead.
      if (!pintTruncationStatus) return E_POINTER;
      CComPtr<CRecordset> recordset = NewRecordset(link_);
      LONG status = -1;
      const HRESULT hr = recordset->ExecuteStreamedQuery(commandText_, Limit, status);
      if (FAILED(hr)) return hr;
      affectedRows_ = recordset->AffectedRows();
      *pintTruncationStatus = status;
      *pRecordset = static_cast<IRecordset*>(recordset.Detach());
      return S_OK;
    }
    {
      Guard holderGuard(holderLock_);
      // A finished run doesn't block a new one: its holder, with any result not yet collected, is
      // replaced once the new worker has started.
      if (holder_ && !holder_->finished)
        throw CGenException(KxOLE_CALL_ORDER, u"A query of this command is still running.");
    }
    // Filled without holderLock_, because no other thread knows this holder until the thread is
    // created.
    auto holder = std::make_shared<CQueryResultHolder>();
    holder->limit = Limit;
    holder->statement = commandText_;
    // The worker calls on its own clone of the transport, so Cancel stops its query only.
    CComPtr<IKxServerApi> clone;
    Global::DirectServerCalls(link_).Clone(&clone);
    if (!clone) return E_POINTER;
    HRESULT hr = clone.QueryInterface(&holder->transport);
    if (FAILED(hr)) return hr;
    holder->link = link_;
    // Only the holder's copy of the link is bound to the clone; link_ keeps the connection's own
    // transport.
    holder->link.BindTransport(holder->transport);
    auto start = std::make_unique<WorkerStart>();
    start->command = this;
    start->holder = holder;
    // The unique_ptr still owns the start block here, so a failed start frees it and its
    // references, and holder_ is left untouched.
    HANDLE thread = CreateThread(nullptr, 0, &CCommand::QueryWorker, start.get(), 0, nullptr);
    if (!thread) {
      const DWORD error = GetLastError();
      return KxMethodError(error ? HRESULT_FROM_WIN32(error) : E_FAIL, u"The query worker could not be started.");
    }
    // From here the worker owns the block and frees it in QueryWorker.
    start.release();
    CloseHandle(thread);
    // The worker may already have finished, which does no harm: it works on its own pointer to the
    // holder, and lock_ keeps Cancel and IsActionFinished out until holder_ is set.
    Guard holderGuard(holderLock_);
    holder_ = holder;
    return S_OK;
  });
}

DWORD CCommand::QueryWorker(void* parameter) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  start->command->RunQuery(start->holder);
  CoUninitialize();
  // The command's reference goes last: the run may hold its last one.
  start.reset();
  return 0;
}

// Copies its input under holderLock_, queries without any lock, and stores the outcome under
// holderLock_ again. It never takes lock_, so the client can poll, cancel or edit the command
// meanwhile.
void CCommand::RunQuery(const std::shared_ptr<CQueryResultHolder>& holder) {
  LONG limit = 0;
  CBstr statement;
  CRemApiLinkXPtr link;
  {
    Guard holderGuard(holderLock_);
    // Cancelled before the call: nothing is sent.
    if (holder->finished) return;
    limit = holder->limit;
    statement = holder->statement;
    link = holder->link;
  }
  CComPtr<IDispatch> made;
  LONG status = -1;
  HRESULT hr = KxMethod(this, "QueryWorker", [&]() -> HRESULT {
    CComPtr<CRecordset> recordset = NewRecordset(link);
    const HRESULT run = recordset->ExecuteStreamedQuery(statement, limit, status);
    // Takes a reference of its own, since the local recordset pointer ends with the lambda.
    if (SUCCEEDED(run)) made = static_cast<IRecordset*>(recordset.p);
    return run;
  });
  CComPtr<IErrorInfo> info;
  // A cancellation is recognised by the code part of the result alone and stored as the bare code
  // without error information.
  if (FAILED(hr) && HRESULT_CODE(hr) == KxOLE_REQUEST_CANCELLED) {
    hr = KxOLE_REQUEST_CANCELLED;
  } else if (FAILED(hr) && GetErrorInfo(0, &info) != S_OK) {
    info = nullptr;
  }
  Guard holderGuard(holderLock_);
  // Cancel came during the query: the outcome is dropped, and the recordset is released when the
  // locals go, after the lock.
  if (holder->finished) return;
  holder->result = hr;
  holder->recordset = made;
  holder->truncationStatus = status;
  holder->errorInfo = info;
  holder->finished = true;
}

HRESULT CCommand::Cancel() {
  return KxMethod(this, "Cancel", [&]() -> HRESULT {
    Guard guard(lock_);
    CComPtr<IKxServerApi4> transport;
    {
      Guard holderGuard(holderLock_);
      // With no run pending nothing is sent, and S_FALSE tells the caller so.
      if (!holder_ || holder_->finished) return S_FALSE;
      // The run ends before the cancel goes out, so the worker, woken by it, drops what it brings.
      holder_->finished = true;
      // Its own reference lets the request go out after holderLock_ is released, so the worker
      // isn't held up by the call.
      transport = holder_->transport;
    }
    KxRaising<IKxServerApi4>(transport).CancelRequest();
    return S_OK;
  });
}

HRESULT CCommand::IsActionFinished(IDispatch** ppRecordset, LONG* pintTruncationStatus, VARIANT_BOOL* pIsFinished) {
  return KxMethod(this, "IsActionFinished", [&]() -> HRESULT {
    if (!ppRecordset || !pIsFinished) return E_POINTER;
    *ppRecordset = nullptr;
    *pIsFinished = VARIANT_FALSE;
    Guard guard(lock_);
    CComPtr<IErrorInfo> info;
    HRESULT result = S_OK;
    {
      Guard holderGuard(holderLock_);
      // Still running is a success with the flag at VARIANT_FALSE; the truncation pointer isn't
      // needed yet.
      if (holder_ && !holder_->finished) return S_OK;
      *pIsFinished = VARIANT_TRUE;
      // A command that never started an asynchronous run reports finished, with no recordset.
      if (!holder_) return S_OK;
      if (!pintTruncationStatus) return E_POINTER;
      *pintTruncationStatus = holder_->truncationStatus;
      // The holder keeps its own reference, so polling again returns the same recordset until a
      // new run replaces the holder.
      if (holder_->recordset) holder_->recordset.CopyTo(ppRecordset);
      info = holder_->errorInfo;
      result = holder_->result;
    }
    // A null pointer clears the thread's error information, so an older error isn't taken for this
    // run's.
    SetErrorInfo(0, info);
    return result;
  });
}
