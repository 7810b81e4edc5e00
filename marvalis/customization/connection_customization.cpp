// CConnectionCustomization: the customization object a connection hands out. The project's root
// (CCustomization) is one object shared by every connection of the process that opened the
// project, and those connections may be logged in as different users. The members whose answer
// depends on who asks are answered here for the user of this connection's session, through its
// link: LoggedInUser, and the commits with the rights they check. Every other member is the
// root's, unchanged. The object keeps no state of its own beyond the root and the link, so a
// connection may hand out a new one each time.
#include "connection/server_link.h"
#include "customization/customization.h"
#include "customization_root_forward.inl"
#include "kx/com/comptr.h"
#include "runtime/errors/make_error.h"

namespace {

class CConnectionCustomization
    : public XMultiDualImpl,
      public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CConnectionCustomization>,
      public KxSupportErrorInfoOf<CConnectionCustomization>,
      public KxDelegate<ICustomization7, CConnectionCustomization, IDispatchImpl<ICustomization7>>,
      public KxDelegate<IObjectLockingSupport2, CConnectionCustomization, IDispatchImpl<IObjectLockingSupport2>>,
      public KxDelegate<ICustomizationSupportedEntitiesInternal, CConnectionCustomization,
                        ICustomizationSupportedEntitiesInternal> {
  KX_COCLASS(CConnectionCustomization, Customization)

 public:
  void Init(CCustomization* root, const CRemApiLinkXPtr& link) {
    root_ = root;
    link_ = link;
  }

  // Every member not answered below goes to the root as it is.
  template <class F>
  HRESULT KxDelegateCall(const char16_t*, F&& call) {
    return call(root_.p);
  }

  HRESULT get_LoggedInUser(ICustomizationUser** user) override { return root_->LoggedInUserOf(link_, user); }
  HRESULT Commit() override { return root_->CommitThrough(link_); }
  HRESULT Commit2() override { return root_->CommitThrough(link_); }
  HRESULT CommitListsWithoutReload() override { return root_->CommitListsThrough(link_); }
  HRESULT IncrementServerVersion() override { return root_->IncrementServerVersionThrough(link_); }

 private:
  CComPtr<CCustomization> root_;
  CRemApiLinkXPtr link_;
};

}  // namespace

HRESULT CCustomization::GetDispatchForLink(const CRemApiLinkXPtr& link, IDispatch** customization) {
  return KxCreate<CConnectionCustomization, XMultiDualImpl>(customization, this, link);
}
