/*
 * Fetches an authentication token from the server on each request and remembers the last one
 * stored under a mutex. The server call runs before the lock is taken, so a slow answer holds up
 * no reader of Token(), and a raised error skips the store. When two requests overlap, each caller
 * gets its own token and the later store is the one kept.
 */
#include "connection/tarn_token_holder.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "runtime/log/log_record.h"

CTarnTokenHolder::CTarnTokenHolder(const CRemApiLinkXPtr& link, const void* connection)
    : link_(link), connection_(connection) {}

CBstr CTarnTokenHolder::TarnAuthenticationToken() {
  CLogRecord record("CKxConnection::get_TarnAuthenticationToken", true, true, false, connection_, g_pLogMQ);
  CBstr token = Global::CreateTarnAuthToken(link_);
  std::lock_guard hold(lock_);
  token_ = token;
  return token;
}

CBstr CTarnTokenHolder::Token() const {
  std::lock_guard hold(lock_);
  return token_;
}

namespace Global {

CBstr CreateTarnAuthToken(const CRemApiLinkXPtr& link) {
  CComBSTR reply;
  ServerCalls(link).GenericFRecCall(CComBSTR(u"CreateTarnAuthToken"), CComBSTR(u""), &reply);
  return reply ? CBstr(static_cast<const WCHAR*>(reply), static_cast<int>(reply.Length())) : CBstr();
}

}  // namespace Global
