// TAdvWinHttp: sending a request (memory or streamed body), its re-sends, and reading the answer.
#include <algorithm>
#include <vector>

#include "http/adv_win_http.h"
#include "http/http_exception_text.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "support/logger.h"
#include "transport/cert_callbacks.h"

namespace {

constexpr DWORD kResendRequest = 12032;
constexpr DWORD kSecureFailure = 12175;
constexpr int kMaxMemoryAttempts = 2;
constexpr int kMaxStreamAttempts = 10;
constexpr int kMaxCertificateRounds = 5;
constexpr size_t kStreamBlock = 16384;
constexpr DWORD kMaxReadChunk = 1u << 20;  // one read never asks for more
constexpr size_t kKeptReadBuffer = 64 * 1024;
constexpr size_t kFirstHeaderTextUnits = 1024;
constexpr size_t kKeptHeaderTextUnits = 16 * 1024;
constexpr size_t kKeptHeaderLines = 32;
constexpr size_t kKeptHeaderLineUnits = 1024;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;

std::u16string Number(uint64_t value) { return KxFormat(u"%llu", static_cast<unsigned long long>(value)); }

}  // namespace

const std::u16string& TAdvWinHttp::HeaderBlock() {
  // Composed in the same text for every request: the lines change (the body's signature) but
  // rarely their length, so the text keeps its storage.
  headerBlock_.clear();
  size_t length = 2;
  for (const std::u16string& line : RequestHeaders()) length += line.size() + 2;
  headerBlock_.reserve(length);
  for (const std::u16string& line : RequestHeaders()) {
    headerBlock_ += line;
    headerBlock_ += u"\r\n";
  }
  if (!headerBlock_.empty()) headerBlock_ += u"\r\n";
  return headerBlock_;
}

void TAdvWinHttp::AddHeaderBlock(const std::u16string& headerBlock, const char16_t* logLine) {
  if (headerBlock.empty()) return;
  LogDebug(logLine);
  Check(WinHttpAddRequestHeaders(request_.load(), headerBlock.c_str(), static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_REPLACE | WINHTTP_ADDREQ_FLAG_ADD) != FALSE);
}

void TAdvWinHttp::SendRequest() {
  // A challenge answered in RequestComplete asks for the request to be sent again; the loop keeps
  // the stack flat however many challenges a caller allows.
  do {
    resendRequested_ = false;
    LogDebug(u"[TAdvWinHttp.SendRequest]");
    bytesSent_ = 0;
    if (externalBody_ != nullptr) {
      SendComplexRequest();
    } else {
      SendMemoryBody(HeaderBlock());
      RequestComplete();
    }
  } while (resendRequested_ && !Cancelled());
  if (resendRequested_) CheckNotCancelled();
}

void TAdvWinHttp::SendMemoryBody(const std::u16string& headerBlock) {
  int attempts = 0;
  int certificateRounds = 0;
  while (attempts == 0 || (attempts < kMaxMemoryAttempts && LastError() == kResendRequest)) {
    ++attempts;
    const std::vector<uint8_t>& body = ownedBody_.Bytes();
    if (body.size() > 0xFFFFFFFFu) throw EInetError(u"The request body is too large to be sent from memory");
    const DWORD size = static_cast<DWORD>(body.size());
    ApplyCookies();
    ProcessPreconfigAuthenticationWhenRequired();
    AddHeaderBlock(headerBlock, u"[TAdvWinHttp.SendRequest] ApplyHeaders");
    LogDebug(u"[TAdvWinHttp.SendRequest] SendRequest");
    // Context 0: the notices of this send carry no component and become no events.
    const BOOL sent = WinHttpSendRequest(request_.load(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                         size ? const_cast<uint8_t*>(body.data()) : nullptr, size, size, 0);
    Check(sent != FALSE);
    if (WhetherClientCertErrorProcessed(attempts, certificateRounds, false)) continue;
    // A certificate demand that could not be answered ends the request with its own error.
    if (LastError() != 0) throw EInetError(GetErrorText(LastError()));
    LogDebug(u"[TAdvWinHttp.SendRequest] ReceiveResponse");
    INetCheck(WinHttpReceiveResponse(request_.load(), nullptr) != FALSE, true);
    if (WhetherClientCertErrorProcessed(attempts, certificateRounds, false)) continue;
    if (LastError() != 0 && LastError() != kResendRequest) throw EInetError(GetErrorText(LastError()));
  }
  // Asked to send again once too often: no answer to complete.
  if (LastError() == kResendRequest) throw EInetError(GetErrorText(kResendRequest));
}

void TAdvWinHttp::SendComplexRequest() {
  LogDebug(u"[TAdvWinHttp.SendComplexRequest]");
  THttpStream& stream = *externalBody_;
  const std::u16string& headerBlock = HeaderBlock();
  int attempts = 0;
  int certificateRounds = 0;
  for (;;) {
    if (attempts > 0 && (attempts >= kMaxStreamAttempts || LastError() != kResendRequest)) {
      if (LastError() == kResendRequest) throw EInetError(GetErrorText(kResendRequest));
      try {
        RequestComplete();
      } catch (const std::exception&) {
        if (RaiseExceptions()) throw;
      }
      return;
    }
    ++attempts;
    if (LogWanted()) LogDebug(u"WinHttp_SendComplexRequest attempt: " + Number(static_cast<uint64_t>(attempts)));
    const uint64_t size = stream.Size();
    if (size == 0) return;  // nothing to send, nothing to complete
    stream.Seek(0);
    bytesSent_ = 0;  // each attempt sends the whole stream again
    ApplyCookies();
    ProcessPreconfigAuthenticationWhenRequired();
    AddHeaderBlock(headerBlock, u"[TAdvWinHttp.SendComplexRequest] ApplyHeaders");
    if (LogWanted()) {
      LogDebug(KxFormat(u"[TAdvWinHttp.SendComplexRequest] SendRequest(ContentLength = %llu [%16llx])",
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(size)));
    }
    std::u16string lengthHeader;
    DWORD total = static_cast<DWORD>(size);
    if (size >= kFourGiB) {
      lengthHeader = u"Content-Length: " + Number(size) + u"\r\n";
      total = WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH;
    }
    const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(static_cast<TAdvHttp*>(this));
    const BOOL sent = WinHttpSendRequest(request_.load(), lengthHeader.empty() ? nullptr : lengthHeader.c_str(),
                                         lengthHeader.empty() ? 0 : static_cast<DWORD>(-1), nullptr, 0, total, context);
    Check(sent != FALSE);
    if (WhetherClientCertErrorProcessed(attempts, certificateRounds, true)) continue;
    if (LastError() != 0) throw EInetError(GetErrorText(LastError()));
    WriteStreamBody(stream);
    if (bytesSent_ != size) {
      // The stream gave fewer bytes than its size announced: the server would wait for the rest.
      throw EInetError(u"The request body stream ended before its announced size");
    }
    LogDebug(u"[TAdvWinHttp.SendComplexRequest] ReceiveResponse");
    INetCheck(WinHttpReceiveResponse(request_.load(), nullptr) != FALSE, true);
    if (WhetherClientCertErrorProcessed(attempts, certificateRounds, true)) continue;
    if (LastError() != 0 && LastError() != kResendRequest) throw EInetError(GetErrorText(LastError()));
  }
}

void TAdvWinHttp::WriteStreamBody(THttpStream& stream) {
  std::vector<uint8_t> block(kStreamBlock);
  for (;;) {
    const size_t count = stream.Read(block.data(), block.size());
    size_t done = 0;
    while (done < count) {
      DWORD written = 0;
      Check(WinHttpWriteData(request_.load(), block.data() + done, static_cast<DWORD>(count - done), &written) != FALSE);
      if (written == 0) throw EInetError(u"The request body could not be written");
      done += written;
      bytesSent_ += written;
    }
    if (count < kStreamBlock) break;
  }
}

bool TAdvWinHttp::WhetherClientCertErrorProcessed(int& attempts, int& certificateRounds, bool complex) {
  bool result = IsClientCertError(LastError()) && certificateRounds < kMaxCertificateRounds;
  if (result && LastError() == kSecureFailure) {
    // A secure failure with no client certificate to offer is the server's certificate failing
    // verification: it must end the request as that, not as a certificate selection.
    TCertCallbacks* callbacks = CertCallbacks();
    result = callbacks != nullptr && (callbacks->GetIsCertApplied() || callbacks->GetShowCertDialog());
  }
  if (complex) {
    LogDebug(result ? u"[TAdvWinHttp.SendComplexRequest.WhetherClientCertErrorProcessed] result = True"
                    : u"[TAdvWinHttp.SendComplexRequest.WhetherClientCertErrorProcessed] result = False");
  } else {
    LogDebug(result ? u"[TAdvWinHttp.SendRequest.WhetherClientCertErrorProcessed] result=-1"
                    : u"[TAdvWinHttp.SendRequest.WhetherClientCertErrorProcessed] result=0");
  }
  if (!result) return false;
  if (certificateRounds > 0) SetCertApplied(false);  // the next round selects anew
  ProcessClientCertificate();
  attempts = 0;
  ++certificateRounds;
  return true;
}

DWORD TAdvWinHttp::GetResponseStatusCode() {
  LogNotice(u"[TAdvWinHttp.GetResponseStatusCode] was called");
  DWORD status = 0;
  try {
    DWORD size = sizeof(status);
    Check(WinHttpQueryHeaders(request_.load(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) != FALSE);
  } catch (const std::exception&) {
    LogNotice(u"[TAdvWinHttp.GetResponseStatusCode] error during call WinHttpQueryHeaders");
    status = 0;
  }
  if (LogWanted()) LogNotice(KxFormat(u"[TAdvWinHttp.GetResponseStatusCode] status = %d", static_cast<int>(status)));
  return status;
}

void TAdvWinHttp::RequestComplete() {
  statusCode_ = GetResponseStatusCode();
  if (!NeedAuth()) {
    try {
      GetHeaders();
      ReceiveBody();
    } catch (const std::exception&) {
      if (LastError() != kErrorOperationCancelled) DoEvent(OnRequestComplete);
      throw;
    }
    if (LastError() != kErrorOperationCancelled) DoEvent(OnRequestComplete);
    return;
  }
  ++authCount_;
  if (authCount_ > AuthRetries()) {
    SetErrorCode(kErrorOperationCancelled);
    CloseRequest();
    return;
  }
  PerformAuthentication();
  if (Cancelled()) {
    CloseRequest();
    SetErrorCode(kErrorOperationCancelled);  // an aborted request never ends as a success
    return;
  }
  resendRequested_ = true;
}

void TAdvWinHttp::GetHeaders() {
  try {
    // Read into the text kept from the last answer: one query when the headers fit it, a second
    // one with the size the first asked for when they do not.
    std::u16string& text = headerText_;
    text.resize(std::max(text.capacity(), kFirstHeaderTextUnits));
    DWORD length = static_cast<DWORD>(text.size() * sizeof(char16_t));
    BOOL ok = WinHttpQueryHeaders(request_.load(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                  text.data(), &length, WINHTTP_NO_HEADER_INDEX);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      text.resize(length / sizeof(char16_t) + 1);
      length = static_cast<DWORD>(text.size() * sizeof(char16_t));
      ok = WinHttpQueryHeaders(request_.load(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                               text.data(), &length, WINHTTP_NO_HEADER_INDEX);
    }
    Check(ok != FALSE);
    ClearResponseHeaders();
    if (LastError() != 0) return;
    text.resize(std::min<size_t>(length / sizeof(char16_t), text.size()));
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(u"\r\n", start);
      if (end == std::u16string::npos) end = text.size();
      if (end > start) AddResponseHeaderLine(std::u16string_view(text).substr(start, end - start));
      start = end + 2;
    }
    if (text.capacity() > kKeptHeaderTextUnits) std::u16string().swap(text);
    DoEvent(OnHeadersAvailable);
  } catch (const std::exception&) {
    if (RaiseExceptions()) throw;
  }
}

void TAdvWinHttp::ClearResponseHeaders() {
  // The lines' storage serves the next answer's lines, which are mostly alike.
  for (std::u16string& line : responseHeaders_) {
    if (spareHeaderLines_.size() >= kKeptHeaderLines) break;
    if (line.capacity() <= kKeptHeaderLineUnits) spareHeaderLines_.push_back(std::move(line));
  }
  responseHeaders_.clear();
}

void TAdvWinHttp::AddResponseHeaderLine(std::u16string_view line) {
  if (spareHeaderLines_.empty()) {
    responseHeaders_.emplace_back(line);
    return;
  }
  std::u16string& added = responseHeaders_.emplace_back(std::move(spareHeaderLines_.back()));
  spareHeaderLines_.pop_back();
  added.assign(line);
}

template <class Take>
void TAdvWinHttp::ReadBodyChunks(Take&& take) {
  stopReading_ = false;
  std::vector<uint8_t>& buffer = readBuffer_;
  while (!stopReading_ && request_.load() != nullptr && !Cancelled()) {
    DWORD available = 0;
    Check(WinHttpQueryDataAvailable(request_.load(), &available) != FALSE);
    const DWORD wanted = std::min(available, kMaxReadChunk);
    if (buffer.size() < static_cast<size_t>(wanted) + 1) buffer.assign(static_cast<size_t>(wanted) + 1, 0);
    DWORD read = 0;
    Check(WinHttpReadData(request_.load(), buffer.data(), wanted, &read) != FALSE);
    if (read == 0) break;
    take(buffer.data(), static_cast<size_t>(read));
  }
  // A large answer's buffer is not kept for the next request.
  if (buffer.capacity() > kKeptReadBuffer) std::vector<uint8_t>().swap(buffer);
  // A cancel that closed the handles between two reads leaves a partial body: never a success.
  CheckNotCancelled();
}

namespace {

// An exception that ends the reading of a body and carries no error number of its own still
// must not let the request look successful.
void MarkFailure(TAdvHttp& http, const std::exception& error) {
  if (http.LastError() == 0) http.SetErrorCode(ERROR_NOT_ENOUGH_MEMORY);
  LogException(u"[TAdvWinHttp] reading the body failed:", error);
}

}  // namespace

void TAdvWinHttp::GetBody() {
  try {
    responseStream_.Clear();
    ReadBodyChunks([this](const uint8_t* data, size_t count) {
      responseStream_.Append(data, count);
      lastChunkSize_ = count;
      bytesReceived_ += count;
      DoEvent(OnDataAvailable);
    });
    CloseRequest();
  } catch (const std::exception& error) {
    CloseRequest();
    MarkFailure(*this, error);
    if (RaiseExceptions()) throw;
  }
}

void TAdvWinHttp::GetCompressedBody() {
  try {
    std::vector<uint8_t> accumulated;
    ReadBodyChunks([this, &accumulated](const uint8_t* data, size_t count) {
      if (accumulated.size() + count > responseStream_.Maximum()) {
        throw EInetError(u"The compressed response is larger than the response stream may grow");
      }
      accumulated.insert(accumulated.end(), data, data + count);
      if (LogWanted()) {
        LogDebug(ClassName() + u".GetCompressedBody Accumulating response: Size accumulated: " +
                 Number(accumulated.size()));
      }
    });
    if (!accumulated.empty()) {
      if (!DecompressResponse(accumulated)) {
        SetErrorCode(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        throw EInetError(kDecompressionErrorText);
      }
      if (LogWanted()) {
        LogDebug(ClassName() +
                 u".GetCompressedBody Forwarding response: CompressedDataAvailableToResponseStream. Size: " +
                 Number(accumulated.size()));
      }
      CompressedDataAvailableToResponseStream(accumulated.data(), accumulated.size());
    }
    CloseRequest();
  } catch (const std::exception& error) {
    CloseRequest();
    MarkFailure(*this, error);
    if (RaiseExceptions()) throw;
  }
}
