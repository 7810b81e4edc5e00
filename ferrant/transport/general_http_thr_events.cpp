// TGeneralHttpThr: the set-up of the HTTP component for one send, and its events.
#include <cstdint>
#include <exception>

#include "http/adv_http.h"
#include "http/http_authentication_dialog.h"
#include "kx/codepage.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "support/logger.h"
#include "kx/log_redaction.h"
#include "transport/general_http_thr.h"
#include "transport/packet_signature.h"
#include "transport/quillon_object_properties.h"
#include "transport/request_reporter_notices.h"

namespace {

// Sets up the HTTP component for a send and turns its events into the state of the current
// attempt. InitHttpComponent applies flags, proxy, address, cookies and body, and binds the
// handlers. An answer then flows from HeadersAvailable, which forgets earlier bytes, through
// DataAvailable, which feeds the parser, to ParsePackets, which fills result_ and decides
// attemptEnd_. Once answerOpen_ is false, further bytes are logged and dropped. UnbindEvents must
// run after the exchange and before this object goes, because the handlers hold a plain pointer to
// it.
constexpr TInternetFlags kExchangeFlags = 0x108FA;

// The separator is added only once the text is non-empty, so leading empty lines vanish: {"", "A",
// "B"} gives "A\r\nB".
std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) {
    if (!text.empty()) text += u"\r\n";
    text += line;
  }
  return text;
}

}  // namespace

// Each assignment replaces the handler left by an earlier set-up, so binding again on every
// InitHttpComponent is harmless. The lambdas call virtual methods, so a derived worker's overrides
// receive the events.
void TGeneralHttpThr::BindEvents() {
  TAdvHttp& http = Component();
  http.OnExitTotal = [this](TAdvHttp&) { RequestEndedWithError(); };
  http.OnRequestComplete = [this](TAdvHttp&) { RequestComplete(); };
  http.OnHeadersAvailable = [this](TAdvHttp&) { HeadersAvailable(); };
  http.OnDataAvailable = [this](TAdvHttp&) { DataAvailable(); };
  http.OnRequestSent = [this](TAdvHttp&) { RequestSent(); };
  http.OnSendingRequest = [this](TAdvHttp&) { SendingRequest(); };
  http.OnClosingConnection = [this](TAdvHttp&) { LogStatus(u"ClosingConnection"); };
  http.OnConnectedToServer = [this](TAdvHttp&) { LogStatus(u"ConnectedToServer"); };
  http.OnConnectingToServer = [this](TAdvHttp&) { LogStatus(u"ConnectingToServer", TConnectionState::Connecting); };
  http.OnConnectionClosed = [this](TAdvHttp&) { LogStatus(u"ConnectionClosed", TConnectionState::Closed); };
  // Only logs: the attempt's end is decided by the packets or by OnExitTotal, not by this event.
  http.OnError = [this](TAdvHttp& sender) {
    LogDebug(KxFormat(u"Error: %u ", sender.LastError()) + ErrorText(sender.LastError()));
  };
  http.OnIntermediateResponse = [this](TAdvHttp&) { LogStatus(u"IntermediateResponse"); };
  http.OnNameResolved = [this](TAdvHttp&) { LogStatus(u"NameResolved", TConnectionState::Resolved); };
  http.OnNeedAuth = [this](TAdvHttp&) { NeedAuth(false); };
  http.OnNeedProxyAuth = [this](TAdvHttp&) { NeedAuth(true); };
  http.OnReceivingResponse = [this](TAdvHttp&) { LogStatus(u"ReceivingResponse"); };
  http.OnRedirect = [this](TAdvHttp&) { LogStatus(u"Redirect"); };
  http.OnResolvingName = [this](TAdvHttp&) { LogStatus(u"ResolvingName", TConnectionState::Resolving); };
  http.OnResponseReceived = [](TAdvHttp& sender) {
    if (LogWanted())
      LogDebug(KxFormat(u"ResponseReceived: %llu bytes", static_cast<unsigned long long>(sender.BytesReceived())));
  };
  http.OnStateChange = [](TAdvHttp&) { LogDebug(u"StateChange: 0"); };
}

// Run calls this after Execute, even when Execute threw. It takes the same lock as Cancel, so a
// cancel either aborts while the component is still this worker's, or finds it released and leaves
// it alone.
void TGeneralHttpThr::UnbindEvents() {
  // A shared component outlives this worker: it must not call into it afterwards.
  std::lock_guard lock(componentLock_);
  TAdvHttp& http = *component_;
  // This list must match the handlers set in BindEvents. One that is left out would keep calling
  // into a destroyed worker through a shared component.
  for (TNotifyEvent* event :
       {&http.OnExitTotal, &http.OnRequestComplete, &http.OnHeadersAvailable, &http.OnDataAvailable,
        &http.OnRequestSent, &http.OnSendingRequest, &http.OnClosingConnection, &http.OnConnectedToServer,
        &http.OnConnectingToServer, &http.OnConnectionClosed, &http.OnError, &http.OnIntermediateResponse,
        &http.OnNameResolved, &http.OnNeedAuth, &http.OnNeedProxyAuth, &http.OnReceivingResponse, &http.OnRedirect,
        &http.OnResolvingName, &http.OnResponseReceived, &http.OnStateChange})
    *event = nullptr;
  componentReleased_ = true;
}

void TGeneralHttpThr::LogStatus(const char16_t* text, std::optional<TConnectionState> state) {
  // Events without a state keep the last one: after ConnectingToServer sets 20, ConnectedToServer
  // leaves it at 20.
  if (state) connectionState_ = static_cast<int>(*state);
  LogDebug(text);
  // A cancel that came while a send was being set up is carried out at the next event.
  if (terminated_) Component().Abort();
}

void TGeneralHttpThr::InitHttpComponent() {
  LogDebug(u"TGeneralHttpThr.InitHttpComponent...");
  TAdvHttp& http = Component();
  http.SetDefaultUi(true);
  http.SetRaiseExceptions(false);
  // The exchange flags are added to those the component already has, so its other settings
  // survive.
  TInternetFlags flags = http.InternetFlags() | kExchangeFlags;
  if (metadata_.AcceptCompressed) {
    LogDebug(u"Accepting compressed response...");
    flags |= InternetFlagBit(ifAcceptCompressedResponse);
  } else {
    // Cleared explicitly, since a component shared between calls may still carry the bit from a
    // call that accepted compression.
    flags &= ~InternetFlagBit(ifAcceptCompressedResponse);
  }
  http.SetInternetFlags(flags);
  BindEvents();

  http.SetRequestHeader(u"Content-Type", u"text/html; charset=UTF-8");
  http.SetRequestHeader(u"EXECUTION_MODE", metadata_.ExecutionMode);
  http.SetCertCallbacks(&owner_->GetCertCallbacks());

  const std::u16string proxyText = proxy_.ProxyText();
  // Only FN passes a proxy text. The other two kinds empty it, so that a shared component does not
  // keep the proxy of an earlier call.
  switch (proxy_.Kind) {
    case TKeyGetProxy::FN:
      http.SetProxy(proxyText);
      http.SetKeyGetProxy(TKeyGetProxy::FN);
      LogDebug(u" FN proxy settings. Proxy = " + proxyText);
      break;
    case TKeyGetProxy::IE:
      http.SetProxy(u"");
      http.SetKeyGetProxy(TKeyGetProxy::IE);
      LogDebug(u" IE proxy settings...");
      break;
    case TKeyGetProxy::ByPass:
      http.SetProxy(u"");
      http.SetKeyGetProxy(TKeyGetProxy::ByPass);
      LogDebug(u" Bypassing proxy ...");
      break;
  }

  http.SetURL(url_);
  if (metadata_.UseSecurePort) {
    http.SetPort(metadata_.SecurePort);
    http.SetSSL(true);
    // Read back after the port and SSL are set, so that url_ and the log line below show the
    // address as the component now holds it.
    url_ = http.URL();
  }
  if (LogWanted())
    LogDebug(std::u16string((flags_ & 0xFF) ? u"posting" : u"getting") + u" : " + url_ + u"(" + proxyText +
             u") params:" + requestText_);

  http.SetUserAgent(userAgent_);
  // Fetched anew at each set-up, so cookies that HeadersAvailable stored from an earlier answer go
  // out with this request.
  cookies_ = owner_->GetCookieFromStore();
  if (!cookies_.empty()) OutputDebugStringW((u"SetCookies: " + KxRedactLogSecrets(u"Cookie: " + cookies_)).c_str());
  http.SetCookie(cookies_);
  // The forced switch wins whatever the cookies are; the other one counts only while there are
  // none. With addBasicAuth_ alone, a cookie text "A=1" gives false and an empty one gives true.
  http.SetUseBasicAuthHeader(forceBasicAuth_ || (addBasicAuth_ && cookies_.empty()));
  // The component keeps a 32-bit window value; a handle that does not fit is not passed.
  const auto window = reinterpret_cast<uintptr_t>(ownerWindow_);
  http.SetOwnerHWND(window <= UINT32_MAX ? static_cast<uint32_t>(window) : 0);
  SetBody(requestText_);
  LogDebug(u"TGeneralHttpThr.InitHttpComponent end.");
}

void TGeneralHttpThr::HeadersAvailable() {
  LogDebug(u"HeadersAvailable Started.");
  // A new answer begins: whatever the component sent again on its own (after a challenge, a
  // certificate request or a dropped connection), the bytes of an earlier answer are not part
  // of it.
  ResetAnswer();
  try {
    // The component's lines stay as they are until its next request, which this thread starts.
    const std::vector<std::u16string>& headers = Component().ResponseHeaders();
    responseStatus_ = Component().StatusCode();
    {
      std::lock_guard lock(resultLock_);
      // Copied under the lock because the caller may read ResponseHeaders from another thread; the
      // status is atomic and needs no lock.
      responseHeaders_ = headers;
    }
    if (LogWanted()) LogDebug(u"HeadersAvailable. Headers: " + Joined(headers));
    owner_->SetCookieFromHeadersToStore(headers);
    LogDebug(u"HeadersAvailable Ended.");
  } catch (const std::exception& error) {
    // The lock taken inside the try block is already released by unwinding here, so taking this
    // non-recursive mutex again cannot deadlock. The failure is logged and the exchange goes on
    // without headers.
    std::lock_guard lock(resultLock_);
    responseHeaders_.clear();
    LogException(u"TGeneralHttpThr failed:", error);
  }
}

void TGeneralHttpThr::DataAvailable() {
  TAdvHttp& http = Component();
  Traffic(static_cast<int64_t>(http.LastChunkSize()));
  THttpMemoryStream& stream = http.ResponseStream();
  // A view into the stream's own buffer, not a copy: every use of the chunk must come before
  // stream.Clear().
  const std::string_view chunk(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Bytes().size());
  // Done before the answerOpen_ check, so bytes after the final packet are kept too, up to the
  // limit. With 1,048,570 bytes held and a chunk of 100, only the first 6 are added.
  AppendRaw(chunk);
  if (!answerOpen_) {
    LogDebug(u"Problem here: " + AnswerForLog(chunk));
    LogDebug(u" DataAvailable Ended. Additional packet");
    stream.Clear();
    return;
  }
  parser_.Append(chunk);
  stream.Clear();
  if (LogWanted())
    LogDebug(
        KxFormat(u" DataAvailable. BytesTransferred = %llu", static_cast<unsigned long long>(http.LastChunkSize())));
  try {
    ParsePackets();
  } catch (const std::exception& error) {
    // An exception while parsing or in a progress hook ends the attempt like an unreadable stream;
    // it does not travel on into the component.
    attemptEnd_ = TAttemptEnd::Unreadable;
    answerOpen_ = false;
    invalidAnswer_ = true;
    LogException(u"TGeneralHttpThr failed:", error);
  }
  // Checked after the chunk is handled, so a cancelled worker still parses what it has received
  // and then stops reading.
  if (terminated_) http.SetStopReading(true);
}

// A missing pair counts as a mismatch. Failure only sets invalidAnswer_: the attempt still ends as
// Final and the payload stays in result_, so whoever uses the result must look at InvalidAnswer
// first. GET answers are not checked.
void TGeneralHttpThr::CheckSignature(const std::vector<std::u16string>& pairs, std::string_view payload) {
  if (!(flags_ & 0xFF)) return;
  const TPacketSignatureDigits calculated = PacketSignatureDigits(payload);
  const std::optional<std::u16string_view> given = PacketPair(pairs, u"X-KX-ID");
  if (given && *given == calculated.View()) return;
  invalidAnswer_ = true;
  const std::u16string_view message = given.value_or(u"");
  LogDebug(u"Difference in Signatures: CalculatedResponseSignature = " + std::u16string(calculated.View()));
  LogDebug(u"Difference in Signatures: MessageSignatureStr = " + std::u16string(message));
  LogDebug(u"Difference in Signatures: UTF8 CalculatedResponseSignature" + std::u16string(calculated.View()));
  LogDebug(u"Difference in Signatures: UTF8 MessageSignatureStr" + std::u16string(message));
  const std::u16string shown = AnswerForLog(payload);
  LogDebug(u"Difference in Signatures: UTF8 Result" + shown);
  LogDebug(u"Difference in Signatures: Result" + shown);
}

// One chunk may hold several packets, or part of one. Two progress packets and a final one
// arriving together give two signals and then the return at Final; an incomplete packet stays in
// the parser until the next DataAvailable.
void TGeneralHttpThr::ParsePackets() {
  for (;;) {
    // Reset on every pass, so the ping thread's count starts again whenever data arrives or a
    // packet is completed.
    waitedTime_ = 0;
    const TPacketParser::Step step = parser_.Next();
    if (step == TPacketParser::Step::NeedMore) {
      LogDebug(u" DataAvailable Ended. No logical packet completed");
      return;
    }
    if (step == TPacketParser::Step::Unreadable) {
      // No packet stream (a proxy's page, a broken header): final, without a packet.
      LogError(u"TGeneralHttpThr failed: " + KxFromUtf8(parser_.Failure()));
      attemptEnd_ = TAttemptEnd::Unreadable;
      answerOpen_ = false;
      invalidAnswer_ = true;
      SetResult(u"");
      return;
    }
    const TPacket& packet = parser_.Packet();
    {
      // The final packet ends the attempt: its payload moves to the result. A progress packet's
      // stays in the parser for the progress signal.
      std::lock_guard lock(resultLock_);
      // TakePayload empties the packet's payload, so the code below reads result_ instead; the
      // packet's pairs are still read for the signature.
      if (packet.kind == TPacketKind::Final) result_ = parser_.TakePayload();
      else result_ = packet.payload;
    }
    switch (packet.kind) {
      case TPacketKind::Progress:
        progressSeen_ = true;
        LogDebug(u" DataAvailable Ended. Signal Progress");
        // Called after resultLock_ is released, so a caller woken by the signal can read the
        // result without blocking on this thread.
        SignalProgress();
        continue;
      case TPacketKind::Final:
        attemptEnd_ = TAttemptEnd::Final;
        answerOpen_ = false;
        // Only this thread writes the result. Its secrets are hidden before any line shows it,
        // whether its signature holds or not.
        RegisterAnswerSecrets(result_);
        CheckSignature(packet.pairs, result_);
        LogDebug(u" DataAvailable Ended. Response");
        // Bytes behind the final packet in the same chunk are only logged; those in later chunks
        // are stopped by answerOpen_ in DataAvailable.
        if (!parser_.Empty()) {
          LogDebug(u"Problem here: " + AnswerForLog(parser_.Buffer()));
          LogDebug(u" DataAvailable Ended. Additional packet");
        }
        return;
      case TPacketKind::Switch:
        attemptEnd_ = TAttemptEnd::Switch;
        answerOpen_ = false;
        waiting_ = false;
        LogDebug(u" DataAvailable Ended. Switch");
        return;
      // Takes every kind not named above, so a new packet kind without its own case would be
      // treated as a retry.
      default:
        attemptEnd_ = TAttemptEnd::Retry;
        answerOpen_ = false;
        LogDebug(u" DataAvailable Ended. Retry");
        return;
    }
  }
}

// Leaves attemptEnd_ as the packets set it: a response that completes without a closing packet
// does not become Final here. The hook runs before waiting_ is cleared.
void TGeneralHttpThr::RequestComplete() {
  FireRequestReporterNotice(*owner_, TRequestReporterNotice::ReceivedResponse, metadata_);
  LogDebug(u"RequestComplete");
  RequestCompleteHook();
  connectionState_ = static_cast<int>(TConnectionState::Idle);
  waiting_ = false;
}

void TGeneralHttpThr::RequestEndedWithError() {
  LogDebug(u"RequestCompleteOnError");
  // Replaces whatever result_ held, including the payload of an earlier progress packet, so the
  // caller sees "-3".
  SetResult(kResultServerUnavailable);
  RequestCompleteHook();
  connectionState_ = static_cast<int>(TConnectionState::Idle);
  attemptEnd_ = TAttemptEnd::Unavailable;
  answerOpen_ = false;
  waiting_ = false;
}

void TGeneralHttpThr::SendingRequest() {
  if (LogWanted())
    LogDebug(KxFormat(u"SendingRequest. %llu bytes sent", static_cast<unsigned long long>(Component().BytesSent())));
  FireRequestReporterNotice(*owner_, TRequestReporterNotice::SendingRequest, metadata_);
  if (terminated_) Component().Abort();
}

void TGeneralHttpThr::RequestSent() { LogDebug(u"RequestSent"); }

// On the first challenge a stored user name is tried without a dialog; a second challenge means it
// was refused, so the user is asked. Locked credentials or a non-interactive owner never bring up
// the dialog.
void TGeneralHttpThr::NeedAuth(bool proxy) {
  LogDebug(Named(proxy ? u".NeedProxyAuth" : u".NeedAuth"));
  // A reference to the owner's own properties: a login typed here stays there for later calls of
  // the same owner.
  QuillonObjectProperties& properties = owner_->GetProperties();
  TAdvHttp& http = Component();
  // Server and proxy challenges are counted apart, so a refused proxy login does not cause a
  // question about the server's.
  bool& asked = proxy ? askedProxyCredentials_ : askedServerCredentials_;
  const std::u16string& user = proxy ? properties.Proxy.UserName : properties.WebServ.UserName;
  const bool external = proxy ? properties.Proxy.CredentialsLocked : properties.WebServ.Locked;
  if ((user.empty() || asked) && !external && properties.Interactive) {
    std::u16string login, password;
    if (ShowAuthenticationDialog(login, password)) {
      if (proxy) properties.Proxy.SetProxyLoginInfo(login, password, false);
      else properties.WebServ.SetLoginInfo(login, password, false);
    }
  }
  // Read from the properties after the dialog, so a new login is used at once; if the dialog
  // returns false, the stored values are passed again.
  if (proxy) {
    http.SetProxyUserName(properties.Proxy.UserName);
    http.SetProxyPassword(properties.Proxy.Password);
  } else {
    http.SetUserName(properties.WebServ.UserName);
    http.SetPassword(properties.WebServ.Password);
  }
  // Set even when no dialog was shown; this is what makes the next challenge ask despite a stored
  // user name.
  asked = true;
}
