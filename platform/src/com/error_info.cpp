// Error information at the COM boundary (see kx/com/error_info.h).
#include "kx/com/error_info.h"

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"

namespace {

// Turns failures and C++ exceptions into an HRESULT plus the thread's COM error object. A catch
// block calls KxHResultFromCurrentException, which asks the registered translators first and then
// falls back on the known exception types. Most fallback paths end in KxErrorAtBoundary, which
// fills the error slot and returns the code it was given. The translator list is shared by all
// threads and guarded by its lock.
struct Translators {
  std::mutex lock;
  std::vector<KxExceptionTranslator> list;
};
Translators& TheTranslators() {
  static Translators* t = new Translators;  // process-wide, never destroyed
  return *t;
}

}  // namespace

HRESULT KxErrorAtBoundary(HRESULT hr, LPCOLESTR description, LPCOLESTR source, REFIID iid) {
  // Success codes, S_FALSE included, leave the thread's error slot untouched.
  if (SUCCEEDED(hr)) return hr;
  CComPtr<ICreateErrorInfo> create;
  // Losing the description must not change the outcome, so the caller still gets its own code.
  if (FAILED(CreateErrorInfo(&create)) || !create) return hr;
  create->SetGUID(iid);
  if (source) create->SetSource(const_cast<LPOLESTR>(source));
  if (description) create->SetDescription(const_cast<LPOLESTR>(description));
  CComPtr<IErrorInfo> info = create.try_as<IErrorInfo>();
  if (info) SetErrorInfo(0, info);
  return hr;
}

void KxRegisterExceptionTranslator(KxExceptionTranslator translator) {
  if (!translator) return;
  Translators& t = TheTranslators();
  std::lock_guard<std::mutex> guard(t.lock);
  t.list.push_back(translator);
}

HRESULT KxHResultFromCurrentException(REFIID iid, LPCOLESTR source) noexcept {
  std::exception_ptr error = std::current_exception();
  if (!error) return KxErrorAtBoundary(E_UNEXPECTED, u"Unexpected exception.", source, iid);
  try {
    std::vector<KxExceptionTranslator> translators;
    {
      Translators& t = TheTranslators();
      std::lock_guard<std::mutex> guard(t.lock);
      // Translators run from a copy, without the lock, so one of them may register another. The
      // copy itself can throw, which is why it sits inside the try.
      translators = t.list;
    }
    // The latest registration is asked first, so it can override an earlier one. A result other
    // than S_FALSE is final and is returned as it is; the translator sets the error object itself.
    for (auto it = translators.rbegin(); it != translators.rend(); ++it) {
      HRESULT hr = (*it)(error, iid, source);
      if (hr != S_FALSE) return hr;
    }
  } catch (...) {
    // A translator that fails is treated as not knowing the exception.
  }
  try {
    std::rethrow_exception(error);
  } catch (const _com_error& e) {
    // Its own error object goes to the slot as it is; without one its message describes it.
    HRESULT hr = FAILED(e.Error()) ? e.Error() : E_FAIL;
    // ErrorInfo returns a counted reference, and the slot takes its own, so this one is released.
    if (IErrorInfo* info = e.ErrorInfo()) {
      SetErrorInfo(0, info);
      info->Release();
      return hr;
    }
    return KxErrorAtBoundary(hr, e.ErrorMessage(), source, iid);
  } catch (const std::bad_alloc&) {
    return KxErrorAtBoundary(E_OUTOFMEMORY, u"Out of memory.", source, iid);
  } catch (const std::exception& e) {
    // Converting the message allocates and may throw; the error is then reported without a
    // description.
    try {
      std::u16string text = KxFromUtf8(e.what());
      return KxErrorAtBoundary(E_FAIL, text.c_str(), source, iid);
    } catch (...) {
      return KxErrorAtBoundary(E_FAIL, nullptr, source, iid);
    }
  } catch (...) {
    return KxErrorAtBoundary(E_UNEXPECTED, u"Unexpected exception.", source, iid);
  }
}
