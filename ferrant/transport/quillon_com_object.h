// TQuillonComObject: the common base of the transport's two COM classes. One instance holds one
// client session with one server: the base URL and the settings loaded for it, its cookie store
// and certificate callbacks, the HTTP component, the session values the server handed out, the
// nonce of the handshake, the call statistics and the keep-alive ping thread.
//
// Every server function passes through CallServer, which serialises the calls of the instance,
// marshals the arguments, runs the exchange on a worker thread, relays progress to the sinks of
// the event connection point while it waits, and turns the answer or the failure into out values
// or an OLE error. The session side (initialisation, login, log-out, release, keep-connection,
// the session check, record-and-replay and the setters) lives in this class too.
//
// A subclass (one per API class) supplies the event interface id, its two server paths and the
// four event invokers, adds its API interfaces with a COM map that chains to this one, and routes
// the interface members that this class answers to the HRESULT methods below, for example
//   HRESULT KxapiInit(BSTR param) override { return TQuillonComObject::KxapiInit(param); }
// It calls FinalConstruct of this class from its own.
//
// Threads: one call lock serialises CallServer, Login and PingToServer; CancelRequest, GetNonce
// and Validate take no lock. KxapiInit, KxapiInitEx (before its server call) and KxapiRelease take
// none either: the caller does not overlap them with other calls of the same instance.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ferrant_api.h"
#include "kx/com/coclass.h"
#include "kx/com/comvariant.h"
#include "kx/com/connection_point.h"
#include "kx/com/object_root.h"
#include "kx/sync.h"
#include "kx/net/cert_context.h"
#include "kx/sync.h"
#include "transport/authorization.h"
#include "transport/call_arguments.h"
#include "transport/error_conversion.h"
#include "transport/kx_web_params_string.h"
#include "transport/quillon_notices.h"
#include "transport/quillon_object.h"
#include "transport/quillon_object_properties.h"
#include "transport/quillon_statistics.h"
#include "transport/request_metadata.h"
#include "transport/reusable_thread.h"
#include "transport/session_recording.h"
#include "transport/session_settings.h"

class TAdvWinHttp;
class TCookieStore;
class TCookieStoreImpl;
class TCertCallbacks;
class TCertCallbacksImpl;
class THttpThr;
class THTTPThreadFactory;
class TPingThr;

// Call flags given to CallServer.
enum TCallFlag : uint8_t {
  kCallFlagNone = 1,            // no effect; kept by the API classes' flag values
  kCallSessionCheck = 2,        // run the session check before the call
  kCallAcceptCompressed = 4,    // the answer may come gzip-compressed (when the setting allows)
};
// The flags of an ordinary call, and of one that may run before a login.
inline constexpr uint8_t kCallFlagsChecked = 7;
inline constexpr uint8_t kCallFlagsUnchecked = 5;

// The flags word of a worker: low byte the method (0 GET, 1 POST), high byte 1 for the probe.
inline constexpr uint16_t kPostFlagsWord = 1;
// How long the workers' thread watches for the next call when one ends.
inline constexpr std::chrono::microseconds kNextCallWatch{250};
inline constexpr uint16_t kProbeFlagsWord = 256;

inline constexpr char16_t kGeneralEntryPoint[] = u"/KxAPI_GeneralWebTreatment";
// Sent without the session check by GenericFRecCall (compared with letter case).
inline constexpr char16_t kSessionFreeGenericFunction[] = u"GetLastChangeTimeRequest";

// The transport object's interfaces: the level under the transport's two classes.
struct TQuillonComObjectDescription {
  typedef KxMapEntries<KxMapEntry<IQuillonAuthorization>, KxMapEntry<IConnectionPointContainer>,
                       KxMapEntry<IQuillonObject>>
      Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class TQuillonComObject : public CComObjectRootEx<CComMultiThreadModel>,
                          public IQuillonAuthorization,
                          public IConnectionPointContainer,
                          public IQuillonObject,
                          protected TQuillonEventInvoker {
 public:
  KX_COM_LEVEL(TQuillonComObject, TQuillonComObjectDescription)

  TQuillonComObject();
  ~TQuillonComObject() override;

  // Two-phase construction (the class factory's Initialize): nonce, state, connection point.
  HRESULT FinalConstruct();
  // Stops the ping thread and writes the destruction line.
  void FinalRelease();

  // --- Supplied by the subclass --------------------------------------------------------------
  // The id of the event interface (IKxProgressNotify or IDomApiProgressNotify).
  virtual const IID& GetCallbackIID() const = 0;
  // The legacy DLL path cut from a server address, and the servlet path appended to it.
  virtual std::u16string_view GetLegacyDllPath() const = 0;
  virtual std::u16string_view GetServletPath() const = 0;
  // The class name for log lines and as the source of error information.
  virtual std::u16string_view ClassName() const { return u"TQuillonComObject"; }

  // --- IQuillonAuthorization (no lock, no authorisation needed) -------------------------------
  HRESULT GetNonce(BSTR* Nonce) override;
  HRESULT Validate(BSTR ValidationCode) override;

  // --- IConnectionPointContainer: the one event point ------------------------------------------
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  // --- IQuillonObject ------------------------------------------------------------------------
  void DoOnProgress(std::u16string_view message, int current, IUnknown* sink, int total) override;
  void DoFuncFinished(HRESULT code, IUnknown* sink) override;
  void DoFuncSuccess(IUnknown* sink) override;
  void DoOnServerProgress(int time, std::u16string_view message, IUnknown* sink) override;
  void DoOnMessage(std::u16string_view message) override;
  void DoOnDisconnected() override;
  QuillonObjectProperties& GetProperties() override { return properties_; }
  TQuillonStatistics& GetStatistics() override { return statistics_; }
  IConnectionPoint* GetEventConnectionPoint() override;
  TCertCallbacks& GetCertCallbacks() override;
  HWND GetOwnerWindow() override { return ownerWindow_.load(); }
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) override;
  std::u16string GetCookieFromStore() override;

  // --- Members of the API interfaces answered here --------------------------------------------
  // The subclasses' generated KxForward calls them by their interface names (renaming one fails
  // the subclasses' build).
  HRESULT CancelRequest();
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response);
  HRESULT GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response);
  HRESULT GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request, BSTR Filename,
                                                          BSTR AlternativeTimeoutName, BSTR* Response);
  HRESULT GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response);
  HRESULT KxapiInit(BSTR param);
  HRESULT KxapiInitEx(BSTR param, BSTR* Response);
  // Always succeeds: a failing step is logged and the rest still runs.
  HRESULT KxapiRelease();
  HRESULT Login(BSTR Request, BSTR* Response);
  HRESULT Logout();
  HRESULT PingToServer(BSTR Request, BSTR* Response);

  // --- The pipeline for the subclasses (raise on failure) ------------------------------------
  // One server call: arguments in order, the kinds of the out values expected, the named
  // time-out, a worker factory (none: the ordinary worker) and the call flags. The out values
  // come back in order (VT_EMPTY where the answer had none).
  std::vector<CComVariant> CallServer(std::u16string_view functionName, std::span<const TKxArg> arguments,
                                      std::span<const TKxValueKind> outTemplates, uint8_t flags,
                                      std::u16string_view timeoutName = kDefaultTimeoutName,
                                      THTTPThreadFactory* factory = nullptr);
  // One record in, one record out.
  std::u16string CallFRec(std::u16string_view functionName, std::u16string_view request, uint8_t flags);
  void CallFRecNoAnswer(std::u16string_view functionName, std::u16string_view request, uint8_t flags);
  void CallTyped(std::u16string_view functionName, std::span<const TKxArg> arguments, uint8_t flags);
  // A file moves with the call: download writes the answer's file part to fileName, upload sends
  // the file's bytes after the request record. One wide-string out value, the session check on.
  std::u16string CallFileTransfer(std::u16string_view functionName, std::u16string_view request,
                                  std::u16string_view fileName, bool download,
                                  std::u16string_view timeoutName = kDefaultTimeoutName);

  // --- Session values and setters for the subclasses ------------------------------------------
  void CheckAuthorized() const { authorization_.CheckAuthorized(); }
  bool Authorized() const { return authorization_.Authorized(); }
  int32_t LoginSessionId() const;
  std::u16string SessionText() const;
  int32_t ProjectSessionId() const;
  void SetProjectSessionId(int32_t id);
  int32_t RequestCounter() const;
  const std::u16string& BaseUrl() const { return baseUrl_; }
  bool KeepConnection() const { return keepConnection_.load(); }
  int64_t PingInterval() const { return pingInterval_.load(); }
  int64_t OnlyPingTimeout() const { return onlyPingTimeout_.load(); }
  bool HasPingThread() const;
  // The running ping thread's keep-connection mode and interval (false and 0 when none runs).
  bool PingThreadKeepsConnection() const;
  int64_t PingThreadInterval() const;
  bool HasHttpComponent() const { return static_cast<bool>(http_); }
  bool Disconnected() const { return notices_.Disconnected(); }
  HRESULT DisconnectCode() const { return notices_.DisconnectCode(); }
  TRecordingMode RecordingMode() const { return recorder_.Mode(); }
  int32_t PostCounter() const { return postCounter_.load(); }
  int ExecutionMode() const { return executionMode_; }
  uint8_t BasicAuthHeaderMode() const { return basicAuth_.Mode; }
  void SetOwnerWindow(HWND window) { ownerWindow_.store(window); }

  // The session check of a call with the session-check flag; raises.
  void CheckSessionState() const;

  // Gives this object a cookie store and certificate callbacks of its own (once).
  void InitInstConnSettStorages();
  bool HasInstanceStorages() const { return storagesCreated_; }
  // 0 not specified, 1 interactive, 2 non-interactive: the interactive switch, and unless a
  // certificate was applied from outside, the stored client certificate of the mode's section.
  void ApplyExecutionMode(int mode);
  // A certificate handed over; an internal one never replaces an external one. The callbacks take
  // their own reference.
  void ApplyClientCertToCertCallbacks(PCCERT_CONTEXT certificate, bool external);
  void ApplyClientCertKeysToCertStore(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer);
  // The certificate in use (no new reference), null when none.
  PCCERT_CONTEXT GetClientCertFromStore();
  void GetClientCertKeysFromStore(std::vector<uint8_t>& serialNumber, std::vector<uint8_t>& issuer);
  void SetExternalCookie(std::u16string_view text);
  std::u16string GetCookieFromStoreText() { return GetCookieFromStore(); }
  void SetExternalBasicAuthHeaderMode(uint8_t mode);

  // A clone: properties, recording mode, base URL, session values, nonce and authorisation; the
  // clone keeps keep-connection off, gets an HTTP component of its own and runs no ping thread.
  void CopySessionTo(TQuillonComObject& clone) const;

 protected:
  // The source and interface id of error information at the boundary.
  virtual IID ErrorInterfaceId() const { return GUID_NULL; }
  template <class F>
  HRESULT Boundary(F&& body) noexcept;

  TQuillonNotices& Notices() { return notices_; }

  // The site login ("DSApi_Connect"): Login without the handshake check, the secure port, the
  // reset of the disconnected state and the computer name. Keeps the session id, session text,
  // ping interval and inactivity limit of the answer; Response is the session id in decimal. The
  // new ping thread (when "PING_ENABLE" is "Y") takes the object's keep-connection flag.
  HRESULT SiteLogin(BSTR Request, BSTR* Response);

 private:
  // The event point: sinks of the subclass's event interface, sharing the object's count and lock.
  class TEventPoint final : public KxConnectionPointCore {
   public:
    TEventPoint(TQuillonComObject& owner, const IID& iid) : KxConnectionPointCore(iid), owner_(owner) {}

   protected:
    ULONG OwnerAddRef() override { return owner_.AddRef(); }
    ULONG OwnerRelease() override { return owner_.Release(); }
    HRESULT OwnerQueryInterface(REFIID iid, void** out) override { return owner_.QueryInterface(iid, out); }
    void OwnerLock() override { owner_.Lock(); }
    void OwnerUnlock() override { owner_.Unlock(); }

   private:
    TQuillonComObject& owner_;
  };
  struct SessionValues {
    int32_t loginSessionId = -1;
    std::u16string sessionText;
    int32_t projectSessionId = -1;
    int32_t requestCounter = 0;
  };

  // Pipeline steps.
  HRESULT StreamCall(BSTR FunctionName, BSTR Request, BSTR Filename, std::u16string_view timeoutName, bool download,
                     BSTR* Response);
  TRequestMetadata BuildRequestMetadata(std::u16string_view functionName, uint8_t flags,
                                        std::u16string_view timeoutName);
  void PostData(const std::u16string& url, const std::u16string& requestText, THTTPThreadFactory* factory,
                uint16_t flagsWord, const TRequestMetadata& metadata);
  std::u16string WaitForRequest(std::u16string_view functionName, bool reportAlways);
  void CheckRequestThread(bool probe = false);
  std::u16string CheckAnswer(std::u16string answer, std::u16string_view functionName);
  TKxServerAnswer ProcessAnswer(const TRequestMetadata& metadata, std::u16string answer, bool fillOutsAlways,
                                std::span<const TKxValueKind> outTemplates);
  void FireUpdatePerformanceInfo(const std::u16string& requestId, const std::u16string& performance);
  // Frees the worker of the call and clears the current-request reference.
  void FreeRequestThread();
  // The exchange of a posting call: the request built, posted and waited for, the answer checked,
  // processed and handed to `take` while the worker still stands; then the worker freed and the
  // success notice given, whatever happened. Raises the first failure, for the caller to convert.
  void Exchange(const TRequestMetadata& metadata, std::span<const TKxArg> arguments,
                std::span<const TKxValueKind> outTemplates, bool fillOutsAlways, THTTPThreadFactory* factory,
                const std::function<void(TKxServerAnswer&)>& take);
  std::shared_ptr<THttpThr> CurrentRequest() const;

  // Session steps.
  void PrepareServerUrl(std::u16string_view param);
  void InitClient();
  void ResetSessionIds();
  void StartPingThread(const TRequestMetadata& loginMetadata);
  // Takes the session a login answer handed out: the session id and text (also into the keep-alive
  // thread's copy of the metadata), the ping interval and inactivity limit, and a new keep-alive
  // thread when "PING_ENABLE" is "Y"; with keepConnection, the new thread keeps the object's
  // keep-connection switch.
  void AdoptLoginSession(const TRequestMetadata& metadata, int32_t sessionId, const std::u16string& sessionText,
                         int64_t pingInterval, int64_t inactivityLimit, bool keepConnection);
  void FreePingThread() noexcept;
  void SetPingKeepConnection(bool on);
  void SetPingLastActionTick(int64_t tick);
  std::u16string EntryUrl() const { return baseUrl_ + kGeneralEntryPoint; }

  std::unique_ptr<TEventPoint> eventPoint_;
  KxConnectionPointEntry pointMap_[2] = {};
  TQuillonNotices notices_;
  TQuillonStatistics statistics_;
  TQuillonAuthorization authorization_;
  QuillonObjectProperties properties_;

  TCookieStore* cookieStore_ = nullptr;  // the process's store, or privateCookieStore_
  std::unique_ptr<TCookieStoreImpl> privateCookieStore_;
  TCertCallbacks* certCallbacks_ = nullptr;  // the process's set, or privateCertCallbacks_
  std::unique_ptr<TCertCallbacksImpl> privateCertCallbacks_;
  bool certAppliedExternally_ = false;
  bool executionModeApplied_ = false;
  bool storagesCreated_ = false;
  int executionMode_ = 0;
  TBasicAuthSetting basicAuth_;

  CRITICAL_SECTION callLock_;
  std::atomic<HWND> ownerWindow_{nullptr};
  mutable std::mutex sessionLock_;
  SessionValues session_;
  std::atomic<int64_t> onlyPingTimeout_{0};
  std::atomic<int64_t> lastActionTick_{0};
  std::atomic<bool> keepConnection_{false};
  std::atomic<int64_t> pingInterval_{0};
  std::atomic<int32_t> postCounter_{0};

  std::u16string baseUrl_;
  TAnswerRecorder recorder_;
  // Kept from call to call: the thread of the calls' workers and that of their estimates. Before
  // the HTTP component, so that they end after every worker that uses it. Calls often come back
  // to back: the workers' thread watches briefly for the next one before it sleeps.
  TReusableThread workerThread_{kNextCallWatch};
  TReusableThread statisticsThread_;
  std::unique_ptr<TAdvWinHttp> http_;
  // The worker of the call in progress. Shared, so that CancelRequest from another thread keeps
  // it alive while the call that owns it ends.
  mutable std::mutex requestLock_;
  std::shared_ptr<THttpThr> currentRequest_;
  mutable std::mutex pingLock_;
  std::unique_ptr<TPingThr> pingThread_;
};

template <class F>
HRESULT TQuillonComObject::Boundary(F&& body) noexcept {
  const std::u16string source(ClassName());
  const IID iid = ErrorInterfaceId();
  return QuillonComBoundary(iid, source.c_str(), std::forward<F>(body));
}
