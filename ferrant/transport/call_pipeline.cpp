// TQuillonComObject: the call pipeline every server function passes through.
#include <chrono>
#include <exception>
#include <utility>

#include "http/adv_win_http.h"
#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/format.h"
#include "kx/hresult.h"
#include "support/logger.h"
#include "support/string_methods.h"
#include "transport/brief_watch.h"
#include "transport/com_values.h"
#include "transport/cookie_store.h"
#include "transport/error_conversion.h"
#include "transport/file_transfer_thread.h"
#include "transport/http_thr.h"
#include "transport/http_thr_factory.h"
#include "transport/quillon_com_object.h"
#include "transport/request_reporter_notices.h"
#include "transport/statistics_thread.h"
#include "support/transport_errors.h"

namespace {

constexpr char16_t kKxapiInitFunction[] = u"KxapiInit";
// How long the caller watches for the worker's end before it sleeps on the worker's events.
constexpr std::chrono::microseconds kAnswerWatch{500};
constexpr int32_t kPlainFailureCode = 1001;

}  // namespace

// --- Building and sending ---------------------------------------------------------------------

TRequestMetadata TQuillonComObject::BuildRequestMetadata(std::u16string_view functionName, uint8_t flags,
                                                         std::u16string_view timeoutName) {
  TRequestMetadata metadata;
  metadata.RequestId = NewRequestId();
  metadata.RequestType.assign(functionName);
  {
    std::lock_guard hold(sessionLock_);
    metadata.LoginSessionId = session_.loginSessionId;
    metadata.SessionText = session_.sessionText;
    metadata.ProjectSessionId = session_.projectSessionId;
    session_.requestCounter = NextRequestCounter(session_.requestCounter);
    metadata.RequestCounter = session_.requestCounter;
  }
  metadata.AcceptCompressed = (flags & kCallAcceptCompressed) != 0 && properties_.AcceptCompressedResponse ? 1 : 0;
  metadata.UseSecurePort = 0;
  metadata.SecurePort = properties_.SecurePort;
  metadata.TimeoutName.assign(timeoutName);
  metadata.ExecutionMode = ExecutionModeText(executionMode_);
  return metadata;
}

void TQuillonComObject::PostData(const std::u16string& url, const std::u16string& requestText,
                                 THTTPThreadFactory* factory, uint16_t flagsWord, const TRequestMetadata& metadata) {
  const int32_t post = postCounter_.fetch_add(1) + 1;
  recorder_.RecordRequest(post, requestText);
  const int64_t now = static_cast<int64_t>(GetTickCount64());
  lastActionTick_.store(now);
  SetPingLastActionTick(now);
  LogDebug(u"[TQuillonComObject.PostData]");
  // The ordinary worker runs on the object's kept thread; a factory's worker on a thread of its own.
  std::shared_ptr<THttpThr> worker =
      factory ? factory->CreateWorker(this, http_.get(), flagsWord, metadata, requestText, url)
              : THttpThr::Create(this, flagsWord, metadata, requestText, url, http_.get(), &workerThread_);
  {
    std::lock_guard hold(requestLock_);
    currentRequest_ = std::move(worker);
  }
  if (basicAuth_.Mode == kBasicAuthOnce) {
    properties_.AddBasicAuthHeader = false;
    properties_.ForceBasicAuthHeader = false;
  }
}
std::shared_ptr<THttpThr> TQuillonComObject::CurrentRequest() const {
  std::lock_guard hold(requestLock_);
  return currentRequest_;
}
void TQuillonComObject::FreeRequestThread() {
  std::shared_ptr<THttpThr> worker;
  {
    std::lock_guard hold(requestLock_);
    worker = std::move(currentRequest_);
    currentRequest_.reset();
  }
  // Joined here, outside the lock, even when a CancelRequest still holds it: a cancelled worker
  // left running would abort and unbind the shared component under the next call's worker.
  if (worker) worker->StopAndJoin();
  worker.reset();
}
// --- Waiting --------------------------------------------------------------------------------
std::u16string TQuillonComObject::WaitForRequest(std::u16string_view functionName, bool reportAlways) {
  std::u16string answer;
  std::shared_ptr<THttpThr> worker = CurrentRequest();
  if (!worker) throw ETransportError(u"No request is in progress.");
  const std::u16string function(functionName);
  TStatisticsThread statistics(worker->Statistics(), this, &statisticsThread_, worker->EndedEvent());
  // The estimate at the start is reported at once; later rounds come through the trace event,
  // which exists once the rounds thread runs.
  DoOnServerProgress(statistics.EstimatedPercent(), function, nullptr);
  HANDLE handles[4] = {nullptr, worker->EndedEvent(), worker->ProgressEvent(), worker->CancelEvent()};
  bool progressSeen = false;
  bool watched = false;
  for (;;) {
    handles[0] = statistics.TraceEvent();
    const DWORD skipped = handles[0] ? 0 : 1;
    // The first time nothing is signalled, the caller watches briefly for a quick answer before
    // it sleeps: a short call then costs no sleep and wake-up. Progress or a cancel end the
    // watch as the answer does.
    DWORD which = WaitForMultipleObjects(4 - skipped, handles + skipped, FALSE,
                                         watched ? statistics.MillisecondsToNextRound() : 0);
    if (which < WAIT_OBJECT_0 + 4 - skipped) which += skipped;
    if (which == WAIT_TIMEOUT && !watched) {
      watched = true;
      const int signals = worker->ProgressSignals();
      KxWatchBriefly(
          [&] { return worker->EndTold() || worker->Terminated() || worker->ProgressSignals() != signals; },
          kAnswerWatch);
    } else if (which == WAIT_TIMEOUT) {
      statistics.StartRounds();  // the call outlasts its first round
    } else if (which == WAIT_OBJECT_0) {
      if (reportAlways || !progressSeen) DoOnServerProgress(statistics.EstimatedPercent(), function, nullptr);
    } else if (which == WAIT_OBJECT_0 + 1) {
      // Progress read in the same chunk as the answer comes first.
      for (const std::u16string& text : worker->TakeProgressTexts())
        DoOnServerProgress(statistics.EstimatedPercent(), text, nullptr);
      answer = worker->Result();
      statistics.Stop();
      if (!worker->Statistics().TimeEstimated) DoOnServerProgress(statistics.EstimatedPercent(), function, nullptr);
      DoOnProgress(function, 100, nullptr, 100);
      break;
    } else if (which == WAIT_OBJECT_0 + 2) {
      progressSeen = true;
      for (const std::u16string& text : worker->TakeProgressTexts())
        DoOnServerProgress(statistics.EstimatedPercent(), text, nullptr);
    } else if (which == WAIT_OBJECT_0 + 3) {
      worker->MarkTerminated();
      answer = ReplaceTitleAndNewLines(u"Action Canceled");
      statistics.Stop();
      break;
    } else {
      // A wait that fails has nothing left to wait for: the call ends as cancelled would, with
      // the worker told to stop.
      worker->Cancel();
      statistics.Stop();
      throw ETransportError(KxFormat(u"Waiting for the request failed (%u).", static_cast<unsigned>(which)));
    }
  }
  return answer;
}
void TQuillonComObject::CheckRequestThread(bool probe) {
  std::shared_ptr<THttpThr> worker = CurrentRequest();
  if (!worker) return;
  worker->RaiseKeptFailure();
  // The probe of a server takes any page as an answer; only posts are signed.
  if (!probe && worker->InvalidAnswer()) {
    if (cookieStore_->IsProxyLoggedOff()) {
      notices_.SetLastResultCode(kProxyTimeoutCode);
      notices_.DoOnDisconnected();
      FreePingThread();
      throw EProxyTimeoutError();
    }
    std::u16string forbidden;
    if (worker->IsForbidden(forbidden)) throw EDisconnectedError(static_cast<HRESULT>(0x80040000u), forbidden);
    throw EInvalidResponseError(KxFromUtf8(worker->RawReceivedText()));
  }
  if (worker->Terminated()) throw ECancelRequestError();
}
// --- The answer -------------------------------------------------------------------------------
std::u16string TQuillonComObject::CheckAnswer(std::u16string answer, std::u16string_view functionName) {
  answer = recorder_.RecordOrReplayAnswer(functionName, postCounter_.load(), std::move(answer));
  // The probe of a server counts any answer, even none, as the server being there.
  if (functionName == kKxapiInitFunction && (answer == u"-1" || answer.empty())) answer = u"-2";
  if (answer == u"-3") throw EOleSysError(u"Server is not available ", kPlainFailureCode);
  if (answer == u"-1" || answer.empty())
    throw EOleSysError(u"Server has been disconnected while performing " + std::u16string(functionName) + u" action",
                       kPlainFailureCode);
  return answer;
}
TKxServerAnswer TQuillonComObject::ProcessAnswer(const TRequestMetadata& metadata, std::u16string answer,
                                                 bool fillOutsAlways, std::span<const TKxValueKind> outTemplates) {
  LogStarted(u"Processing answer");
  answer = CheckAnswer(std::move(answer), metadata.RequestType);
  TKxServerAnswer result = KxWebParamsString::ProcessServerAnswer(std::move(answer), outTemplates, fillOutsAlways);
  FireUpdatePerformanceInfo(metadata.RequestId, result.PerformanceText);
  if (result.Error.Code == kDisconnectedByAdminCode) {
    notices_.SetLastResultCode(kDisconnectedByAdminCode);
    notices_.DoOnDisconnected();
    FreePingThread();
    throw EDisconnectedByAdminError();
  }
  RaiseQuillonError(result.Error);
  LogEnded(u"Processing answer");
  return result;
}
void TQuillonComObject::FireUpdatePerformanceInfo(const std::u16string& requestId, const std::u16string& performance) {
  if (!eventPoint_) return;
  std::vector<CComPtr<IUnknown>> sinks;
  try {
    sinks = eventPoint_->Snapshot();
  } catch (...) {
    return;
  }
  ForEachRequestReporter(sinks, [&](IRequestReporter& reporter) {
    reporter.UpdateRequestPerformanceInfo(CComBSTR(requestId), CComBSTR(performance));
  });
}
// --- CallServer -------------------------------------------------------------------------------
std::vector<CComVariant> TQuillonComObject::CallServer(std::u16string_view functionName,
                                                       std::span<const TKxArg> arguments,
                                                       std::span<const TKxValueKind> outTemplates, uint8_t flags,
                                                       std::u16string_view timeoutName, THTTPThreadFactory* factory) {
  CheckAuthorized();
  const std::u16string function(functionName);
  KxSectionLock hold(callLock_);
  struct ExitLine {
    const std::u16string& name;
    ~ExitLine() { LogEnded(name); }
  } exitLine{function};
  LogStarted(function);
  if (flags & kCallSessionCheck) CheckSessionState();
  const TRequestMetadata metadata = BuildRequestMetadata(function, flags, timeoutName);
  DoOnProgress(function, 1, nullptr, 100);
  std::vector<CComVariant> outs;
  try {
    Exchange(metadata, arguments, outTemplates, true, factory,
             [&](TKxServerAnswer& answer) { outs = std::move(answer.OutValues); });
  } catch (...) {
    RaiseCallFailure(function, std::current_exception());
  }
  return outs;
}
void TQuillonComObject::Exchange(const TRequestMetadata& metadata, std::span<const TKxArg> arguments,
                                 std::span<const TKxValueKind> outTemplates, bool fillOutsAlways,
                                 THTTPThreadFactory* factory, const std::function<void(TKxServerAnswer&)>& take) {
  std::exception_ptr failure;
  try {
    const std::u16string request = KxWebParamsString::BuildRequest(metadata, arguments, outTemplates);
    try {
      PostData(EntryUrl(), request, factory, kPostFlagsWord, metadata);
      const std::u16string answer = WaitForRequest(metadata.RequestType, false);
      CheckRequestThread();
      TKxServerAnswer result = ProcessAnswer(metadata, answer, fillOutsAlways, outTemplates);
      take(result);
    } catch (...) {
      failure = std::current_exception();
    }
    FreeRequestThread();
    DoFuncSuccess(nullptr);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}
std::u16string TQuillonComObject::CallFRec(std::u16string_view functionName, std::u16string_view request,
                                           uint8_t flags) {
  const TKxArg arguments[] = {TKxArg::Wide(request)};
  const TKxValueKind outs[] = {TKxValueKind::WideString};
  const std::vector<CComVariant> values = CallServer(functionName, arguments, outs, flags);
  return values.empty() ? std::u16string() : OutText(values[0]);
}
void TQuillonComObject::CallFRecNoAnswer(std::u16string_view functionName, std::u16string_view request,
                                         uint8_t flags) {
  const TKxArg arguments[] = {TKxArg::Wide(request)};
  CallServer(functionName, arguments, {}, flags);
}
void TQuillonComObject::CallTyped(std::u16string_view functionName, std::span<const TKxArg> arguments, uint8_t flags) {
  CallServer(functionName, arguments, {}, flags);
}
std::u16string TQuillonComObject::CallFileTransfer(std::u16string_view functionName, std::u16string_view request,
                                                   std::u16string_view fileName, bool download,
                                                   std::u16string_view timeoutName) {
  TFileTransferParameters parameters;
  parameters.Direction = download ? TTransferDirection::Download : TTransferDirection::Upload;
  parameters.FileName.assign(fileName);
  TFileTransferThreadFactory factory(std::move(parameters));
  const TKxArg arguments[] = {TKxArg::Wide(request)};
  const TKxValueKind outs[] = {TKxValueKind::WideString};
  const std::vector<CComVariant> values =
      CallServer(functionName, arguments, outs, kCallFlagsChecked, timeoutName, &factory);
  return values.empty() ? std::u16string() : OutText(values[0]);
}
// --- COM members of the pipeline --------------------------------------------------------------
HRESULT TQuillonComObject::CancelRequest() {
  return Boundary([&] {
    // The worker is shared: it stays alive while it is told to stop, even if the call that owns
    // it ends meanwhile.
    if (std::shared_ptr<THttpThr> worker = CurrentRequest()) worker->Cancel();
    return S_OK;
  });
}
HRESULT TQuillonComObject::GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Boundary([&] {
    const std::u16string function = BstrText(FunctionName);
    const uint8_t flags = function == kSessionFreeGenericFunction ? kCallFlagsUnchecked : kCallFlagsChecked;
    *Response = NewBstr(CallFRec(function, BstrText(Request), flags));
    return S_OK;
  });
}
HRESULT TQuillonComObject::StreamCall(BSTR FunctionName, BSTR Request, BSTR Filename,
                                      std::u16string_view timeoutName, bool download, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Boundary([&] {
    *Response =
        NewBstr(CallFileTransfer(BstrText(FunctionName), BstrText(Request), BstrText(Filename), download, timeoutName));
    return S_OK;
  });
}
HRESULT TQuillonComObject::GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename,
                                                     BSTR* Response) {
  return StreamCall(FunctionName, Request, Filename, kDefaultTimeoutName, true, Response);
}
HRESULT TQuillonComObject::GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request,
                                                                           BSTR Filename, BSTR AlternativeTimeoutName,
                                                                           BSTR* Response) {
  return StreamCall(FunctionName, Request, Filename, BstrText(AlternativeTimeoutName), true, Response);
}
HRESULT TQuillonComObject::GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) {
  return StreamCall(FunctionName, Request, Filename, kDefaultTimeoutName, false, Response);
}
