/*
 * Runs one file-moving call on a worker. Execute sets up the shared component, builds the body for
 * an upload, sends once, settles the result and restores the component. As a download's answer
 * arrives, HeadersAvailable decides whether it carries a file; DataAvailable then splits the body
 * into the record, which goes to the packet parser, and the file bytes, which go to a
 * TChunkedFileWriteStream. FinishDownload afterwards commits or discards that file.
 */
#include "transport/file_transfer_thread.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "http/adv_http.h"
#include "kx/codepage.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/hresult.h"
#include "kx/winhttp.h"
#include "support/logger.h"
#include "transport/file_transfer_read_stream.h"
#include "http/header_list.h"
#include "transport/kx_web_params_string.h"
#include "support/ole_error.h"
#include "support/transport_errors.h"

namespace {

// Given for any failure to open or measure the upload file, whatever the system error was; the
// message carries the detail.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

// The whole text must be a decimal number that fits 64 bits: "12" gives 12, while "", "12a", "-1"
// and " 12" give nothing, so a malformed header counts as an absent one.
std::optional<uint64_t> Number(const std::u16string& text) {
  const std::string digits = KxToUtf8(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

TFileTransferThread::TFileTransferThread(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                                         std::u16string requestText, std::u16string url, TAdvHttp* component,
                                         TFileTransferParameters parameters)
    : THttpThr(owner, flags, metadata, std::move(requestText), std::move(url), component),
      parameters_(std::move(parameters)),
      body_(std::make_unique<TCompoundStream>()) {
  statistics_.TimeEstimated = false;  // progress follows the bytes
}

// Done here and not left to the base class: body_ and file_, which Execute uses, are destroyed as
// soon as this destructor's body ends.
TFileTransferThread::~TFileTransferThread() { StopAndJoin(); }

void TFileTransferThread::PrepareUpload() {
  // The file first: a file that cannot be read fails the call before anything is sent.
  std::unique_ptr<THttpStream> file;
  try {
    file = std::make_unique<TFileTransferReadStream>(parameters_.FileName);
  } catch (const ETransportError& error) {
    throw EOleSysError(error.Message(), kFileNotFound);
  }
  auto record = std::make_unique<THttpMemoryStream>();
  const std::string recordBytes = KxToUtf8(requestText_);
  record->Write(recordBytes.data(), recordBytes.size());
  // Counted in UTF-8 bytes, not characters, because the header built from it marks where the
  // record ends and the file begins in the body.
  recordSize_ = recordBytes.size();
  body_ = std::make_unique<TCompoundStream>();
  body_->Add(std::move(record));
  body_->Add(std::move(file));
  bytesTotal_ = body_->Size();
  statistics_.BytesTotal = body_->Size();
  // The component gets a bare pointer while body_ keeps the ownership, so body_ has to outlive the
  // send.
  Component().SetComplexStream(body_.get());
  THeaderList headers = Component().RequestHeaders();
  SetHeader(headers, u"X-KX-Content-Length", KxFormat(u"%llu", static_cast<unsigned long long>(recordSize_)));
  SetHeader(headers, u"Content-Type", u"application/octet-stream");
  Component().SetRequestHeaders(headers);
}

void TFileTransferThread::CleanComponent() {
  // The component is shared with the next call: no transfer header, no body stream of this worker.
  TAdvHttp& http = Component();
  THeaderList headers = http.RequestHeaders();
  RemoveHeader(headers, u"X-KX-Content-Length");
  SetHeader(headers, u"Content-Type", u"text/html; charset=UTF-8");
  http.SetRequestHeaders(headers);
  http.SetText("");
}

void TFileTransferThread::Execute() {
  ++attempts_;
  BeginAttempt();
  recordSize_ = 0;
  record_.clear();
  recordComplete_ = false;
  fileAnswer_ = false;
  try {
    InitHttpComponent();
    // Only the low byte of the flags counts: 0x0001 gives POST, 0x0100 gives GET.
    Component().SetMethod((flags_ & 0xFF) ? u"POST" : u"GET");
    // Must come before PrepareUpload, which sets BytesTotal; Reset would put it back to 0.
    statistics_.Reset();
    statistics_.TrafficDirection = static_cast<int>(parameters_.Direction);
    if (parameters_.Direction == TTransferDirection::Upload) PrepareUpload();
    Traffic(0);
    bool sent = false;
    if (!terminated_) {
      sent = SendOnce();
      if (!sent && !terminated_) {
        const DWORD error = Component().LastError();
        LogDebug(u"Failed to send http request" + ErrorText(error) + KxFormat(u" %u", Component().StatusCode()));
        // An unreachable server gets a result of its own. After another send error the result is
        // emptied, unless the packets had already brought the attempt to its final end.
        if (IsUnreachableError(error)) SetResult(kResultServerUnavailable);
        else if (attemptEnd_ != TAttemptEnd::Final) SetResult(u"");
      }
    }
    // An upload keeps its result only when the attempt ended as final; a result of "-3" is left as
    // it is.
    if (parameters_.Direction == TTransferDirection::Download) FinishDownload(sent);
    else if (attemptEnd_ != TAttemptEnd::Final && ResultBytes() != "-3") SetResult(u"");
    CleanComponent();
    LogDebug(Named(u" Response: ") + AnswerForLog(ResultBytes()));
  } catch (const EOleSysError& error) {
    KeepFailure(error.Message(), error.ErrorCode());
    SetResult(u"");
    LogException(Named(u" failed:"), error);
    CleanComponent();
  } catch (const std::exception& error) {
    SetResult(u"");
    LogException(Named(u" failed:"), error);
    CleanComponent();
  }
  // Does nothing after a Commit, so this removes only the temporary file of a download that was
  // not kept. body_ is released after CleanComponent has run, because the component was pointing
  // at it.
  if (file_) file_->Discard();
  body_.reset();
}

void TFileTransferThread::HeadersAvailable() {
  TGeneralHttpThr::HeadersAvailable();
  const THeaderList headers = Component().ResponseHeaders();
  const auto recordLength = Number(HeaderValue(headers, u"X-KX-Content-Length"));
  // A download answer without a positive record length is handled as an ordinary one, and its data
  // goes to the base class.
  fileAnswer_ = parameters_.Direction == TTransferDirection::Download && recordLength && *recordLength > 0;
  if (!fileAnswer_) return;
  recordSize_ = *recordLength;
  LogDebug(KxFormat(u"TFileTransferThread.FileDataAvailable - Response FRec size should be: %llu",
                    static_cast<unsigned long long>(recordSize_)));
  std::u16string encoding = HeaderValue(headers, u"X-KX-Transfer-Encoding");
  for (char16_t& c : encoding) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  chunked_ = encoding == u"chunked";
  // The length covers the whole body, record and file together; FinishDownload compares it with
  // the sum of the two.
  if (const auto length = Number(HeaderValue(headers, u"Content-Length"))) {
    contentLength_ = *length;
    contentLengthKnown_ = true;
    bytesTotal_ = *length;
  }
}

void TFileTransferThread::DataAvailable() {
  if (!fileAnswer_) {
    TGeneralHttpThr::DataAvailable();
    return;
  }
  try {
    FileDataAvailable();
  } catch (const std::exception& error) {
    // The file cannot be written: the download is not complete, and reading on is useless.
    LogException(u"TFileTransferThread failed:", error);
    if (file_) file_->Discard();
    file_.reset();
    fileAnswer_ = false;
    answerOpen_ = false;
    Component().SetStopReading(true);
  }
}

void TFileTransferThread::FileDataAvailable() {
  TAdvHttp& http = Component();
  THttpMemoryStream& stream = http.ResponseStream();
  // A view into the component's buffer, not a copy: its bytes must be used before stream.Clear()
  // below.
  std::string_view block(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Bytes().size());
  LogDebug(KxFormat(u"TFileTransferThread.FileDataAvailable - %llu bytes available",
                    static_cast<unsigned long long>(block.size())));
  Traffic(static_cast<int64_t>(block.size()));
  if (!recordComplete_) {
    // With a record of 200 bytes, 150 already held and a block of 120, 50 complete the record and
    // the other 70 stay in the block for the file.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(recordSize_ - record_.size(), block.size()));
    record_.append(block.substr(0, take));
    block.remove_prefix(take);
    LogDebug(KxFormat(u"TFileTransferThread.FileDataAvailable - Acummulating chunk. TotalBytesAvailable: %llu",
                      static_cast<unsigned long long>(record_.size())));
    if (record_.size() == recordSize_) {
      recordComplete_ = true;
      LogDebug(u"TFileTransferThread Response: " + AnswerForLog(record_));
      AppendRaw(record_);
      parser_.Append(record_);
      ParsePackets();
      // Created only once the record is whole, so an answer that breaks off inside its record
      // makes no temporary file.
      file_ = std::make_unique<TChunkedFileWriteStream>(parameters_.FileName);
      file_->SetChunked(chunked_);
    }
  }
  if (recordComplete_ && !block.empty() && file_ && !file_->Finished()) {
    file_->Write(block.data(), block.size());
    fileBytes_ = file_->FileBytes();
  }
  // From here on only the size of block may be used; what it points to has been cleared.
  stream.Clear();
  OutputDebugStringW(KxFormat(u" [Quillon] TFileTransferThread.FileDataAvailable  DataSize = %llu",
                              static_cast<unsigned long long>(block.size()))
                         .c_str());
  // The zero chunk ends the file, so reading stops without waiting for the rest of the body.
  if (file_ && file_->Finished()) {
    waiting_ = false;
    http.SetStopReading(true);
  }
  LogDebug(KxFormat(u"TFileTransferThread.FileDataAvailable - received total of %llu bytes",
                    static_cast<unsigned long long>(block.size())));
}

void TFileTransferThread::FinishDownload(bool sent) {
  if (!fileAnswer_) {
    // An ordinary answer: the packets gave the result; no file is written.
    if (attemptEnd_ != TAttemptEnd::Final && ResultBytes() != "-3") SetResult(u"");
    return;
  }
  bool complete = recordComplete_ && attemptEnd_ == TAttemptEnd::Final && !InvalidAnswer() && file_ != nullptr;
  // A chunked file is judged by its zero chunk alone, whatever sent says. A plain one needs a
  // successful send and, if the length is known, an exact match: 1000 for a record of 200 and a
  // file of 800.
  if (complete && chunked_) complete = file_->Finished();
  // Without the zero chunk, the length tells: the whole body arrived and the send succeeded.
  if (complete && !chunked_) complete = sent && (!contentLengthKnown_ || contentLength_ == recordSize_ + file_->FileBytes());
  if (complete) {
    // A failed call carries no file: the old one stays.
    try {
      // The record is parsed as a server answer to find its error code; one that cannot be parsed
      // counts as an error.
      const TKxValueKind outs[] = {TKxValueKind::WideString};
      complete = KxWebParamsString::ProcessServerAnswer(Result(), outs, true).Error.Code == 0;
    } catch (const std::exception&) {
      complete = false;
    }
    // The result is kept here, so the caller still gets the server's own error, unlike the
    // incomplete download below, whose result is emptied.
    if (!complete) {
      LogDebug(u"TFileTransferThread: the answer reports an error; the file is not written");
      file_->Discard();
      return;
    }
  }
  if (!complete) {
    LogError(KxFormat(u"TFileTransferThread failed: the download of \"%s\" is incomplete (%llu file bytes)",
                      parameters_.FileName.c_str(), static_cast<unsigned long long>(fileBytes_)));
    if (file_) file_->Discard();
    if (ResultBytes() != "-3") SetResult(u"");
    return;
  }
  file_->Commit();
}

void TFileTransferThread::RequestSent() {
  LogDebug(u"RequestSent");
  OutputDebugStringW(u" [Quillon] TFileTransferThread.RequestSent");
  // The component's count is passed on as it stands, since UpdateTraffic stores the sent figure
  // instead of adding to it.
  if (parameters_.Direction == TTransferDirection::Upload) Traffic(static_cast<int64_t>(Component().BytesSent()));
}

void TFileTransferThread::Traffic(int64_t bytes) {
  waitedTime_ = 0;
  // A negative count becomes 0; cast directly, -1 would turn into 18446744073709551615.
  const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(bytes, 0));
  if (parameters_.Direction == TTransferDirection::Upload)
    statistics_.UpdateTraffic(TFunctionStatistics::Sent, bytesTotal_.load(), count);
  else
    statistics_.UpdateTraffic(TFunctionStatistics::Received, bytesTotal_.load(), count);
}

std::unique_ptr<THttpThr> TFileTransferThreadFactory::CreateWorker(IQuillonObject* owner, TAdvHttp* component,
                                                                   uint16_t flags, const TRequestMetadata& metadata,
                                                                   std::u16string requestText, std::u16string url) {
  // The parameters are copied, so one factory can make several workers. Start waits until the
  // object is fully built, because the worker runs the Execute overridden here.
  auto worker = std::make_unique<TFileTransferThread>(owner, flags, metadata, std::move(requestText), std::move(url),
                                                      component, parameters_);
  worker->Start();
  return worker;
}
