/*
 * Reads signed request bodies into ServerCall objects, picks a scripted WireAnswer for each, and
 * lays it out as an HttpResponse. Control enters at State::Answer, which the HTTP server calls: it
 * parses and records the call, then Scripted looks among the kept poll answers, the queue, the
 * handler and the defaults, in that order. The answer chosen for a call that is not a poll is kept
 * under its request id before it is sent. One mutex guards calls, queues, handlers and kept
 * answers; the options are set before the handler is installed and only read after that.
 */
#include "protocol_server.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "field_record.h"
#include "http_head.h"

namespace kxtest {

namespace {

constexpr long long kUnscriptedCode = -2147467259;  // E_FAIL: passes to the caller unchanged

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Takes an optional minus and decimal digits only, so "", "-", "+5" and "7 " give nullopt. The
// limit of 18 characters keeps the value below 10^18, so the multiplication cannot overflow a long
// long.
std::optional<long long> ParseNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

void AppendBigEndian32(std::string& out, size_t value) {
  out += static_cast<char>((value >> 24) & 0xFF);
  out += static_cast<char>((value >> 16) & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

std::string RecordPart(const WireAnswer& answer) {
  std::string out;
  for (const Packet& packet : answer.packets) out += packet.Bytes();
  return out;
}

// The answer again without its wire faults, for polls after a broken attempt.
WireAnswer Clean(const WireAnswer& answer) {
  // Fields not copied here fall back to their defaults: an answer scripted with status 500, a
  // delay or a stall is polled with status 200 and at once.
  WireAnswer clean;
  clean.packets = answer.packets;
  clean.download = answer.download;
  clean.headers = answer.headers;
  clean.gzip = answer.gzip;
  return clean;
}

WireAnswer UnknownPoll() {
  Packet empty = Packet::Final("");
  empty.pairs.emplace_back("HasProgress", "N");
  return WireAnswer{.packets = {empty}};
}

}  // namespace

std::string WireAnswer::Body() const {
  std::string body = RecordPart(*this);
  if (!download) return body;
  if (!download->chunked) return body + download->bytes;
  size_t at = 0;
  for (const size_t size : download->chunkSizes) {
    // The clamp keeps at within bytes, so the subtraction cannot wrap. With 5 bytes and chunk
    // sizes {4, 4}, the second chunk announces 4 but carries 1.
    const size_t take = std::min(size, download->bytes.size() - at);
    AppendBigEndian32(body, size);  // the announced size, also when the bytes fall short
    body.append(download->bytes, at, take);
    at += take;
  }
  // Bytes that the listed sizes do not cover form one more chunk: 5 bytes with sizes {2} go out as
  // 2 and then 3. Without sizes the whole file is this chunk.
  if (at < download->bytes.size()) {
    AppendBigEndian32(body, download->bytes.size() - at);
    body.append(download->bytes, at, std::string::npos);
  }
  if (download->terminated) AppendBigEndian32(body, 0);
  return body;
}

// Each later 'R' packet overwrites the result, so the last one wins; nullopt means there is none.
std::optional<size_t> WireAnswer::FinalPayloadOffset() const {
  std::optional<size_t> found;
  size_t at = 0;
  for (const Packet& packet : packets) {
    if (packet.kind == 'R') found = at + packet.HeaderSize();
    at += packet.Bytes().size();
  }
  return found;
}

HttpResponse ToHttpResponse(const WireAnswer& answer) {
  HttpResponse response;
  response.status = answer.httpStatus;
  response.headers = answer.headers;
  response.body = answer.Body();
  response.gzip = answer.gzip;
  response.delay = answer.delay;
  response.writeGap = answer.writeGap;
  response.splitAt = answer.splitAt;
  response.dropAfterBodyBytes = answer.dropAfterBodyBytes;
  response.stall = answer.stall;
  if (answer.download) {
    // Counts the packets only, not the file, since the client needs to know where the record ends
    // and the file begins. recordLengthText replaces the true number when it is set.
    const std::string recordLength = std::to_string(RecordPart(answer).size());
    response.With("X-KX-Content-Length", answer.download->recordLengthText.value_or(recordLength));
    if (answer.download->chunked) response.With("X-KX-Transfer-Encoding", "chunked");
    response.With("Content-Type", "application/octet-stream");
  } else {
    response.With("Content-Type", "text/html; charset=UTF-8");
  }
  if (answer.packetPerWrite) {
    // Cuts fall at the end of each packet: packets of 10 and 20 bytes give 10 and 30. Without a
    // download the last cut equals the body size, which SplitWrites skips; with one it separates
    // the file from the record.
    size_t at = 0;
    for (const Packet& packet : answer.packets) {
      at += packet.Bytes().size();
      response.splitAt.push_back(at);
    }
  }
  if (answer.dropInsideFinalPayload) {
    if (const auto offset = answer.FinalPayloadOffset()) {
      // An offset exists only if some packet has kind 'R', so last is not null after the loop.
      const Packet* last = nullptr;
      for (const Packet& packet : answer.packets) {
        if (packet.kind == 'R') last = &packet;
      }
      // For a payload starting at offset 40, 5 bytes drop after 42, 1 byte drops after 40 (header
      // only), and an empty one drops after 39, inside the header.
      const size_t size = last->payload.size();
      // At least one payload byte when there are two or more, never the whole payload.
      response.dropAfterBodyBytes = size >= 2 ? *offset + size / 2 : size == 1 ? *offset : *offset - 1;
    }
  }
  return response;
}

ServerCall ReadServerCall(const HttpRequest& request) {
  ServerCall call;
  call.http = request;
  call.record = request.body;
  if (const auto recordLength = request.Header("X-KX-Content-Length")) {
    // A length that is no number, is negative or exceeds the body is ignored, and the whole body
    // stays the record. With 100 body bytes and a length of 60, the record gets 60 and the file
    // 40.
    const auto length = ParseNumber(Trim(*recordLength));
    if (length && *length >= 0 && static_cast<size_t>(*length) <= request.body.size()) {
      call.upload = true;
      call.record = request.body.substr(0, static_cast<size_t>(*length));
      call.uploadedFile = request.body.substr(static_cast<size_t>(*length));
    }
  }
  const auto signature = request.Header("X-KX-ID");
  // The signature covers the record part alone, so this must follow the split above. A missing
  // header counts as no match.
  call.signatureValid = signature && *signature == BodySignature(call.record);

  // A FieldRecordError becomes recordError instead of leaving this function. Items parsed before
  // the failure stay in call.items, while function, requestId and the fields after them keep their
  // defaults.
  try {
    const FieldItems items = ReadFieldRecord(call.record);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].first != std::to_string(i))
        throw FieldRecordError("item " + std::to_string(i) + " is named \"" + items[i].first + "\"");
      auto item = TypedItem::Parse(items[i].second);
      if (!item) throw FieldRecordError("item " + std::to_string(i) + " is not length:type:value");
      call.items.push_back(std::move(*item));
    }
    // Must come before the fixed indexes 0 to 5 below. Exactly six items are accepted and leave
    // arguments empty.
    if (call.items.size() < 6) throw FieldRecordError("fewer than six items of call metadata");
    call.function = call.items[0].value;
    call.requestId = call.items[1].value;
    // Text that is not a number reads as 0 and does not make the record unreadable.
    call.counter = ParseNumber(call.items[2].value).value_or(0);
    call.sessionId = ParseNumber(call.items[3].value).value_or(0);
    call.sessionText = call.items[4].value;
    call.projectSessionId = ParseNumber(call.items[5].value).value_or(0);
    call.arguments.assign(call.items.begin() + 6, call.items.end());
    call.recordReadable = true;
  } catch (const FieldRecordError& e) {
    call.recordError = e.what();
  }
  return call;
}

struct ProtocolServer::State {
  ProtocolOptions options;
  mutable std::mutex mutex;
  mutable std::condition_variable callArrived;
  std::vector<ServerCall> calls;
  std::map<std::string, std::deque<WireAnswer>> queues;
  std::map<std::string, CallHandler> handlers;
  // Each entry is stored with at least one answer, and polls never remove the last one.
  std::map<std::string, std::deque<WireAnswer>> stored;  // by request id
  // Filled only when maxStoredAnswers is above 0, and then holds each id once.
  std::deque<std::string> storedOrder;                     // request ids, oldest first

  HttpResponse Answer(const HttpRequest& request);
  WireAnswer Scripted(const ServerCall& call);
  std::optional<WireAnswer> FromScripts(const ServerCall& call);
};

std::optional<WireAnswer> ProtocolServer::State::FromScripts(const ServerCall& call) {
  // The handler is copied under the lock and called after it is released. A handler may therefore
  // call Enqueue or Calls, which would deadlock on the non-recursive mutex otherwise.
  CallHandler handler;
  {
    std::lock_guard lock(mutex);
    auto queue = queues.find(call.function);
    // A used-up queue stays in the map, so it has to be tested for emptiness before the handler
    // gets its turn.
    if (queue != queues.end() && !queue->second.empty()) {
      WireAnswer answer = std::move(queue->second.front());
      queue->second.pop_front();
      return answer;
    }
    auto found = handlers.find(call.function);
    if (found != handlers.end()) handler = found->second;
  }
  if (handler) return handler(call);
  return std::nullopt;
}

WireAnswer ProtocolServer::State::Scripted(const ServerCall& call) {
  // Polls return from this block and are not stored themselves. Scripts for the poll function are
  // reached only when nothing is kept under the request id.
  if (call.IsProgressPoll()) {
    {
      std::lock_guard lock(mutex);
      auto found = stored.find(call.requestId);
      if (found != stored.end() && !found->second.empty()) {
        WireAnswer answer = found->second.front();
        // The last answer stays in place: with polls P1 and P2, three polls get P1, P2, P2.
        if (found->second.size() > 1) found->second.pop_front();
        return answer;
      }
    }
    if (auto answer = FromScripts(call)) return *answer;
    return UnknownPoll();
  }

  WireAnswer answer;
  if (auto scripted = FromScripts(call)) {
    answer = std::move(*scripted);
  } else if (call.function == "PingToServer") {
    answer.packets = {FinalAnswer({TypedItem::Str("")})};
  } else {
    answer.packets = {ErrorAnswer(kUnscriptedCode, "No answer scripted for " + call.function)};
  }
  std::deque<WireAnswer> polls;
  if (answer.polls.empty()) polls.push_back(Clean(answer));
  else polls.assign(answer.polls.begin(), answer.polls.end());
  // Stored before the answer is returned for writing, so a poll sent after a broken connection
  // already finds it.
  std::lock_guard lock(mutex);
  auto [entry, added] = stored.insert_or_assign(call.requestId, std::move(polls));
  // A repeated id replaces its answers but keeps its old place in storedOrder; a second entry
  // would later erase answers that are still within the limit.
  if (added && options.maxStoredAnswers > 0) {
    storedOrder.push_back(call.requestId);
    while (storedOrder.size() > options.maxStoredAnswers) {
      stored.erase(storedOrder.front());
      storedOrder.pop_front();
    }
  }
  return answer;
}

HttpResponse ProtocolServer::State::Answer(const HttpRequest& request) {
  if (request.method == "GET" || request.method == "HEAD")
    return HttpResponse::Text(200, "<html><body>kxtest server</body></html>", "text/html");
  if (!EndsWith(request.path, kEntryPoint))
    return HttpResponse::Text(404, "no such entry point: " + request.path);

  // Calls are recorded before the checks below, so refused ones also show up in Calls(). An
  // unreadable record has an empty function and is not found by CallsOf with a real name.
  ServerCall call = ReadServerCall(request);
  if (options.keepCalls) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  // Wakes the waiters, which count again under the mutex. With keepCalls off nothing is added, so
  // WaitForCalls with n above 0 runs to its timeout.
  callArrived.notify_all();

  if (!call.signatureValid && options.refuseBadSignatures)
    return ToHttpResponse({.packets = {ErrorAnswer(kUnscriptedCode, "Request signature does not match")}});
  if (!call.recordReadable)
    return ToHttpResponse({.packets = {ErrorAnswer(kUnscriptedCode, "Unreadable request record: " + call.recordError)}});
  return ToHttpResponse(Scripted(call));
}

ProtocolServer::ProtocolServer(ProtocolOptions options)
    : state_(std::make_unique<State>()), http_(options.http) {
  // The options must be in the state before SetHandler, since requests may reach the lambda from
  // then on. The lambda holds the State pointer, which stays valid because state_ outlives http_.
  state_->options = std::move(options);
  State* state = state_.get();
  http_.SetHandler([state](const HttpRequest& request) { return state->Answer(request); });
}

// Defined here because destroying the unique_ptr needs the complete State type.
ProtocolServer::~ProtocolServer() = default;

std::string ProtocolServer::EntryUrl(const std::string& servletPath) const {
  return BaseUrl() + servletPath + kEntryPoint;
}

void ProtocolServer::Enqueue(const std::string& function, WireAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->queues[function].push_back(std::move(answer));
}

void ProtocolServer::SetCallHandler(const std::string& function, CallHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handlers[function] = std::move(handler);
}

void ProtocolServer::EnqueuePing(const std::string& message, long long code) {
  // The message is the answer's value in either case and doubles as the error text only when the
  // code is not 0.
  const std::string errorText = code == 0 ? std::string() : message;
  Enqueue("PingToServer", {.packets = {Packet::Final(AnswerRecord({TypedItem::Str(message)}, code, errorText))}});
}

// Returns a copy made under the lock, so the caller can go through it while new calls arrive.
std::vector<ServerCall> ProtocolServer::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::vector<ServerCall> ProtocolServer::CallsOf(const std::string& function) const {
  std::lock_guard lock(state_->mutex);
  std::vector<ServerCall> out;
  for (const ServerCall& call : state_->calls) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

size_t ProtocolServer::CallCount(const std::string& function) const { return CallsOf(function).size(); }

bool ProtocolServer::WaitForCalls(const std::string& function, size_t n,
                                  std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The count is taken again at each wake-up and once more at the timeout, and that last result is
  // returned. An n of 0 succeeds at once.
  return state_->callArrived.wait_for(lock, timeout, [&] {
    size_t count = 0;
    for (const ServerCall& call : state_->calls) count += call.function == function ? 1 : 0;
    return count >= n;
  });
}

void ProtocolServer::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}

void ProtocolServer::ForgetStoredAnswers() {
  std::lock_guard lock(state_->mutex);
  // Both go together: ids left in storedOrder would still count towards the limit and push out
  // newer answers too early.
  state_->stored.clear();
  state_->storedOrder.clear();
}

}  // namespace kxtest
