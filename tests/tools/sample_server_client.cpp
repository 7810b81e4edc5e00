/*
 * Sends signed request records to the server over libcurl and turns its reply into an Answer. A
 * Call becomes a numbered field record in RequestRecord; Post signs that exact text, sends it
 * through HttpPost and Perform, and hands the body to ReadAnswer. HttpGet shares Perform but sends
 * no body. Failures are reported in the result, as libcurl's text in HttpResult::error or as
 * Answer::problem, so a caller checks those before it uses the values.
 */
#include "sample_server_client.h"

#include <curl/curl.h>

#include <mutex>

#include "support/server/test_pki.h"

namespace kxsampletest {

namespace {

// libcurl calls this once for each piece of the body, so the pieces are appended. Returning less
// than size * count would make libcurl abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

HttpResult Perform(const std::string& url, const std::string* body, const std::vector<std::string>& headers,
                   const std::string& caPem) {
  // curl_global_init has to come before the first easy handle, and call_once keeps that true when
  // several threads send their first request together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResult result;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  const std::string& ca = caPem.empty() ? kxtest::TestPki::Get().CaPem() : caPem;
  curl_blob caBlob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &caBlob);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (body) {
    // libcurl keeps this pointer without copying, so the body must live until curl_easy_perform
    // returns. The size is given explicitly because a NUL byte would otherwise end the body.
    // Setting the fields also turns the request from GET into POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  else result.error = curl_easy_strerror(code);
  // The handle refers to the header list during the transfer, so the list is freed after
  // curl_easy_perform.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

bool ReadNumber(const std::string& text, long long& out) {
  // At most 18 characters are taken, so value stays below 10^18 and the multiplication cannot
  // overflow a long long. out is written on success alone; a failed read leaves it as it was.
  if (text.empty() || text.size() > 18) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = text[0] == '-' ? -value : value;
  return true;
}

}  // namespace

HttpResult HttpGet(const std::string& url, const std::string& caPem) { return Perform(url, nullptr, {}, caPem); }

HttpResult HttpPost(const std::string& url, const std::string& body, const std::vector<std::string>& headers) {
  return Perform(url, &body, headers, {});
}

Answer ReadAnswer(const std::string& body) {
  Answer answer;
  std::string_view rest(body);
  bool sawFinal = false;
  while (!rest.empty()) {
    if (rest[0] != '<') {
      answer.problem = "a packet does not begin with \"<\"";
      return answer;
    }
    const size_t close = rest.find('>');
    if (close == std::string_view::npos) {
      answer.problem = "a packet header does not end";
      return answer;
    }
    std::vector<std::string> fields;
    // The header is split at its commas: "<R,5,A=b>" gives the fields "R", "5" and "A=b".
    std::string_view header = rest.substr(1, close - 1);
    for (;;) {
      const size_t comma = header.find(',');
      fields.emplace_back(header.substr(0, comma));
      if (comma == std::string_view::npos) break;
      header.remove_prefix(comma + 1);
    }
    long long size = 0;
    // The declared size must fit in what is left: for "<R,5>hello" close is 4, and 4 + 1 + 5
    // equals the 10 characters present. The negative check comes before the cast to size_t, which
    // would make a huge number of it.
    if (fields.size() < 2 || fields[0].size() != 1 || !ReadNumber(fields[1], size) || size < 0 ||
        close + 1 + static_cast<size_t>(size) > rest.size()) {
      answer.problem = "a packet header is malformed or the payload is short";
      return answer;
    }
    const std::string payload(rest.substr(close + 1, static_cast<size_t>(size)));
    // Packets of another kind are checked for form and skipped. A later "R" packet replaces the
    // payload and pairs of an earlier one.
    if (fields[0] == "R") {
      sawFinal = true;
      answer.payload = payload;
      answer.pairs.clear();
      for (size_t i = 2; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        answer.pairs.emplace_back(fields[i].substr(0, equals),
                                  equals == std::string::npos ? "" : fields[i].substr(equals + 1));
      }
    }
    rest.remove_prefix(close + 1 + static_cast<size_t>(size));
  }
  if (!sawFinal) {
    answer.problem = "no final packet";
    return answer;
  }
  for (const auto& [key, value] : answer.pairs) {
    if (key == "X-KX-ID") answer.signatureValid = value == kxtest::BodySignature(answer.payload);
  }
  if (answer.payload.empty()) {
    answer.readable = true;  // an empty final packet: nothing kept for a poll
    return answer;
  }
  try {
    const kxtest::FieldItems items = kxtest::ReadFieldRecord(answer.payload);
    if (items.size() < 4) {
      answer.problem = "fewer than four answer items";
      return answer;
    }
    std::vector<kxtest::TypedItem> typed;
    for (const auto& [name, text] : items) {
      auto item = kxtest::TypedItem::Parse(text);
      if (!item) {
        answer.problem = "item " + name + " is not length:type:value";
        return answer;
      }
      typed.push_back(*item);
    }
    // The record is read from its end: the last item is the code, the one before it the message.
    // With six items the outs are the first two; the check for four items above keeps typed.end()
    // - 4 inside the vector.
    const size_t n = typed.size();
    if (!ReadNumber(typed[n - 1].value, answer.code)) {
      answer.problem = "the code is not a number";
      return answer;
    }
    answer.message = typed[n - 2].value;
    answer.outs.assign(typed.begin(), typed.end() - 4);
    answer.readable = true;
  } catch (const kxtest::FieldRecordError& e) {
    answer.problem = e.what();
  }
  return answer;
}

std::string RequestRecord(const Call& call) {
  // The six fixed items take the names "0" to "5", so the first argument becomes "6", named by the
  // record's size at that moment.
  kxtest::FieldItems items = {{"0", "0:conststr:" + call.function},
                              {"1", "0:conststr:" + call.requestId},
                              {"2", "0:int:1"},
                              {"3", "0:int:" + std::to_string(call.sessionId)},
                              {"4", "0:conststr:" + call.sessionText},
                              {"5", "0:int:" + std::to_string(call.projectSessionId)}};
  for (const kxtest::TypedItem& argument : call.arguments)
    items.emplace_back(std::to_string(items.size()), argument.Text());
  return kxtest::WriteFieldRecord(items);
}

Answer Post(const std::string& entryUrl, const Call& call) {
  const std::string body = RequestRecord(call);
  const HttpResult result = HttpPost(entryUrl, body,
                                     {"Content-Type: text/html; charset=UTF-8", "X-KX-ID: " + kxtest::BodySignature(body)});
  if (!result.error.empty() || result.status != 200) {
    Answer failed;
    failed.problem = "HTTP exchange failed: " + result.error + " status " + std::to_string(result.status);
    return failed;
  }
  return ReadAnswer(result.body);
}

kxtest::TypedItem Text(std::string text) { return {0, "conststr", std::move(text)}; }

std::string RecordValue(const std::string& recordText, const std::string& name) {
  for (const auto& [key, value] : kxtest::ReadFieldRecord(recordText)) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace kxsampletest
