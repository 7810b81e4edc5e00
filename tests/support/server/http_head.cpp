/*
 * Turns the text of a request head into an HttpRequest and provides lookups and builders for
 * requests and responses. ParseRequestHead splits the request line, lets SplitTarget derive path
 * and query from the target, then collects the header lines in order. Header names keep their
 * spelling, so lookups go through EqualsNoCase. The response builders start from Text and add
 * further headers through With.
 */
#include "http_head.h"

#include <cctype>

namespace kxtest {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Strips spaces and tabs, not line ends. The result points into the caller's text and must not
// outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// True when the comma-separated list holds the token (e.g. "chunked" in "gzip, chunked").
bool ContainsTokenNoCase(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    // Whole entries are compared, so "chunked" is not found in "chunkedx". Without a comma the
    // rest of the list is the last entry.
    if (EqualsNoCase(Trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

namespace {

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // Refuses blanks, control characters, DEL and the colon. Bytes above 127 fail as well: as
    // negative values where char is signed, by the second test where it is not.
    if (c <= ' ' || c >= 127 || c == ':') return false;
  }
  return true;
}

void SplitTarget(HttpRequest& out) {
  std::string_view rest = out.target;
  // Absolute form, as a client talking to a proxy sends it.
  const size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos && rest.front() != '/') {
    rest.remove_prefix(scheme + 3);
    const size_t slash = rest.find_first_of("/?");
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  const size_t question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  out.path = path.empty() ? std::string("/") : std::string(path);
  out.query = question == std::string_view::npos ? std::string() : std::string(rest.substr(question + 1));
}

}  // namespace

// Stops at the first malformed line, so after a false result `out` may be partly filled.
bool ParseRequestHead(std::string_view head, HttpRequest& out, std::string& error) {
  const size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);

  // The target is what lies between the first and the last space, so spaces inside it are kept. A
  // line with a single space has no version and is refused.
  const size_t firstSpace = line.find(' ');
  const size_t lastSpace = line.rfind(' ');
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
    error = "malformed request line";
    return false;
  }
  out.method = std::string(line.substr(0, firstSpace));
  out.target = std::string(line.substr(firstSpace + 1, lastSpace - firstSpace - 1));
  out.version = std::string(line.substr(lastSpace + 1));
  // rfind with position 0 is a prefix test, so HTTP/1.0 and HTTP/1.1 both pass.
  if (!IsToken(out.method) || out.target.empty() || out.version.rfind("HTTP/1.", 0) != 0) {
    error = "malformed request line";
    return false;
  }
  SplitTarget(out);

  // Drops headers left from an earlier request when the same object is filled again.
  out.headers.clear();
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    const std::string_view header = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (header.empty()) continue;
    const size_t colon = header.find(':');
    // A blank before the colon makes the name invalid, and so does one at the start of the line,
    // which refuses folded continuation lines.
    if (colon == std::string_view::npos || !IsToken(header.substr(0, colon))) {
      error = "malformed header line";
      return false;
    }
    out.headers.emplace_back(std::string(header.substr(0, colon)),
                             std::string(Trim(header.substr(colon + 1))));
  }
  return true;
}

std::string_view StatusPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

// Gives the first match when a header is repeated; HeaderValues returns them all, in the order
// received.
std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> HttpRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) values.push_back(value);
  }
  return values;
}

HttpResponse HttpResponse::Text(int status, std::string body, std::string contentType) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", std::move(contentType));
  return response;
}

HttpResponse HttpResponse::BasicChallenge(bool proxy) {
  HttpResponse response = Text(proxy ? 407 : 401, "authentication required");
  return response.With(proxy ? "Proxy-Authenticate" : "WWW-Authenticate", "Basic realm=\"kxtest\"");
}

// Appends without replacing, so a name given twice is held twice. Returning the object itself
// allows calls to be chained.
HttpResponse& HttpResponse::With(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

}  // namespace kxtest
