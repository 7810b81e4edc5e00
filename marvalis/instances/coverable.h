// The part of a coverable entity that holds its coverage factory (CBaseCoverable<T>, T being
// CCoverageFactory for the test-like entities and test instances, CReqCoverageFactory for the
// requirements), and the turning of a coverage operation's requirement argument into the
// requirement object (GetRequirementFromVariant).
//
// Threads: the first callers of GetCoverageFactory may run at once. Each makes and binds a factory
// without any lock; the check and the store of the kept factory happen under the part's own lock,
// so the first factory stored is kept, the others' factories are released, and every caller gets
// the kept one.
#pragma once

#include <mutex>

#include "kx/com/comptr.h"
#include "kx/oaidl.h"

class CRemApiLinkXPtr;

template <class T>
class CBaseCoverable {
 public:
  CBaseCoverable() = default;
  // Releases the kept factory.
  virtual ~CBaseCoverable() = default;
  CBaseCoverable(const CBaseCoverable&) = delete;
  CBaseCoverable& operator=(const CBaseCoverable&) = delete;

  // E_POINTER for a null result, which is null on entry. The kept factory as IDispatch; without
  // one a new factory of class T initialised through its factory services with the owner's type
  // code, a copy of its key, its owner-virtual flag and the link; a failing making or initialising
  // is answered and nothing is kept, so the next call tries again.
  virtual HRESULT GetCoverageFactory(IDispatch** result, LONG ownerType, VARIANT* ownerKey, bool ownerVirtual,
                                     const CRemApiLinkXPtr& link);

 protected:
  // A new, unbound factory of class T, one reference in `made`.
  virtual HRESULT NewCoverageFactory(CComPtr<IUnknown>& made);

 private:
  std::mutex lock_;
  CComPtr<IUnknown> factory_;
};

class CCoverageFactory;
class CReqCoverageFactory;
extern template class CBaseCoverable<CCoverageFactory>;
extern template class CBaseCoverable<CReqCoverageFactory>;

namespace Global {

// E_POINTER for a null result, which is null on entry. A reference is first replaced by its
// target for a text, an object, a VARIANT (one level), VT_I2 and VT_I4. An object comes back as
// its IDispatch without a request (a null object: E_INVALIDARG); a 16- or 32-bit number is the
// requirement's id, a text its leading decimal number (0 when it starts with none, also for the
// empty text), any other type none (-1). A negative id gives E_INVALIDARG; else the requirement of
// that id through the link's requirement factory (its Item). Any exception gives 5000 "Unknown
// error".
[[nodiscard]] HRESULT GetRequirementFromVariant(VARIANT requirement, const CRemApiLinkXPtr& link, IDispatch** result);

}  // namespace Global
