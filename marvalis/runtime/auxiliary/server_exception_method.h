// The error protocol of a COM method whose body reports failures with the support library's
// exceptions:
//
//   HRESULT CProjectRepository::Upload(BSTR path) {
//     return NAuxiliary::RunServerMethod("CProjectRepository::Upload", IID_IProjectRepository,
//                                        [&] { ...; return S_OK; });
//   }
//
// The body's own result is returned unchanged and sets no error information; an escaping
// exception becomes the HRESULT of CServerException::SetErrorInfo with the thread's error
// information set. The calling thread's g_currentInterfaceId names iid while the body runs.
#pragma once

#include "kx/comerror.h"
#include "kx/lasterror.h"
#include "runtime/auxiliary/server_exception.h"

namespace NAuxiliary {

// Stores an interface id as the thread's current one and restores the previous one on exit.
class CurrentInterfaceScope {
 public:
  explicit CurrentInterfaceScope(REFIID iid) : saved_(g_currentInterfaceId) { g_currentInterfaceId = iid; }
  ~CurrentInterfaceScope() { g_currentInterfaceId = saved_; }
  CurrentInterfaceScope(const CurrentInterfaceScope&) = delete;
  CurrentInterfaceScope& operator=(const CurrentInterfaceScope&) = delete;

 private:
  IID saved_;
};

template <class Body>
HRESULT RunServerMethod(const char* source, REFIID iid, Body&& body) noexcept {
  CurrentInterfaceScope scope(iid);
  SetLastError(0);
  CServerException holder(source, CLSID_ProjectRepositorySource, g_currentInterfaceId, 0, nullptr);
  try {
    try {
      return body();
    } catch (const CServerException& error) {
      holder = error;
    } catch (const _com_error& error) {
      holder = error;
    } catch (const exception_t& error) {
      holder = error;
    } catch (...) {
      holder.SetCode(E_UNEXPECTED);
    }
  } catch (...) {
    return E_OUTOFMEMORY;  // copying the message into the holder failed
  }
  return holder.SetErrorInfo();
}

}  // namespace NAuxiliary
