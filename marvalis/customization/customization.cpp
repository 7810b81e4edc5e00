#include "customization/customization.h"

#include "connection/login_info.h"
#include "connection/user_session.h"
#include "kx/com/comptr.h"
#include "runtime/com/method_boundary.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

namespace {

// The string of the missing-section error.
constexpr UINT kNotInitializedText = 266;  // "%s are not initialized."

}  // namespace

CCustomization::CCustomization() = default;

CCustomization::~CCustomization() {
  static_cast<void>(WaitLoadSemaphore());
  RootLock guard(lock_);
  DropLoadingState();
  DropSections();
}

void CCustomization::FinalRelease() {
  // A release leaves the caller's error information as it was: the look-up below fails once the
  // project is gone, and that failure must not stand behind the caller's next answer.
  IErrorInfo* callers = nullptr;
  if (GetErrorInfo(0, &callers) != S_OK) callers = nullptr;
  // The project data counts the root it holds, so it names this object here only while a close
  // lets go of it; then the server-side lock is given back as the root goes.
  CComPtr<IProjectCustomization> held;
  if (FindCustomizationRoot(&held) == S_OK && held == static_cast<IProjectCustomization*>(this)) {
    static_cast<void>(UnLockObject());
  }
  SetErrorInfo(0, callers);
  if (callers) callers->Release();
}

HRESULT CCustomization::Initialize(const CRemApiLinkXPtr& link) {
  return KxMethod(this, "Initialize", [&]() -> HRESULT {
    RootLock guard(lock_);
    released_ = 0;
    CKxUserSession* session = link.UserSession();
    if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
    BindCustomization(link, session->ProjectKey());
    DropSections();
    DropLoadingState();
    HRESULT hr = CreateSections();
    if (FAILED(hr)) return hr;
    return PrepareLoading();
  });
}

HRESULT CCustomization::CreateSections() {
  for (int i = 0; i < kCustomizationSectionCount; ++i) {
    const CustomizationSectionRow& row = CustomizationSectionRowAt(i);
    SectionSlot made;
    HRESULT hr = Global::CustomizationSectionMakerOf(row.id)(&made.object, &made.section);
    if (SUCCEEDED(hr) && (!made.object || !made.section)) hr = Global::MakeError(E_POINTER, u"A customization section was not made.", GUID_NULL, GUID_NULL);
    if (SUCCEEDED(hr) && row.initialised) hr = made.section->InitializeSection(link_, ProjectKey());
    if (FAILED(hr)) {
      DropSections();
      return hr;
    }
    // A section that does not offer the interface of its row is not handed out: its getter
    // answers the missing-section error.
    CComPtr<IUnknown> kept;
    if (SUCCEEDED(made.object->QueryInterface(*row.keptInterface, reinterpret_cast<void**>(&kept))) && kept) {
      made.object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&made.handedOut));
    }
    sections_[i] = std::move(made);
  }
  return S_OK;
}

void CCustomization::DropSections() {
  for (SectionSlot& slot : sections_) {
    slot.handedOut.Release();
    slot.section = nullptr;
    slot.object.Release();
  }
  loggedInUsers_.clear();
}

void CCustomization::SetServerLink(const CRemApiLinkXPtr& link) {
  RootLock guard(lock_);
  BindCustomization(link, ProjectKey());
  for (int i = 0; i < kCustomizationSectionCount; ++i) {
    if (sections_[i].section && CustomizationSectionRowAt(i).takesLink) {
      sections_[i].section->SetSectionLink(link, ProjectKey());
    }
  }
}

HRESULT CCustomization::GetDispatch(IDispatch** customization) {
  if (!customization) return E_POINTER;
  *customization = static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(this));
  (*customization)->AddRef();
  return S_OK;
}

HRESULT CCustomization::GetPermissions(IDispatch** permissions) {
  return GetSection(CustomizationSectionId::kPermissions, false, false, KxIidOf<IDispatch>(),
                    reinterpret_cast<void**>(permissions));
}

void CCustomization::CloseProject() { ReleaseSections(); }

bool CCustomization::IsUserInterfaceClient(const WCHAR* clientType) {
  if (!clientType) return false;
  return lstrcmpiW(clientType, u"Tarnwell Client UI") == 0 || lstrcmpiW(clientType, u"Zenthra Client UI") == 0;
}

void CCustomization::ReleaseSections() {
  CBstr clientType;
  {
    RootLock guard(lock_);
    CLoginInfo* login = Link().LoginInfo();
    if (login) clientType = login->ClientType();
  }
  if (!IsUserInterfaceClient(clientType)) return;
  // The load semaphore comes before the critical section (the lock order of the loading).
  static_cast<void>(WaitLoadSemaphore());
  RootLock guard(lock_);
  released_ = 1;
  DropLoadingState();
  DropSections();
}

CCustomizationSection* CCustomization::Section(CustomizationSectionId id) const {
  return sections_[static_cast<int>(id)].section;
}

HRESULT CCustomization::CheckNotReleased() {
  if (released_) return Global::MakeKxError(KxOLE_E_INITIALIZE, GUID_NULL, GUID_NULL);
  return S_OK;
}

HRESULT CCustomization::MissingSection(CustomizationSectionId id) {
  return Global::MakeFormatKxError(KxOLE_E_INITIALIZE, kNotInitializedText, CustomizationSectionRowOf(id).displayName,
                                   nullptr);
}

HRESULT CCustomization::GetSection(CustomizationSectionId id, bool checkReleased, bool waitSection, REFIID iid,
                                   void** out) {
  if (checkReleased) {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
  }
  if (!out) return E_POINTER;
  *out = nullptr;
  RootLock guard(lock_);
  CComPtr<IDispatch> section = sections_[static_cast<int>(id)].handedOut;
  if (!section) return MissingSection(id);
  const WCHAR* name = CustomizationSectionRowOf(id).sectionName;
  // The background sections are read by the loader while their gates are closed; it needs the
  // critical section meanwhile.
  if (id == CustomizationSectionId::kLists || id == CustomizationSectionId::kUsers) guard.Unlock();
  if (waitSection) {
    HRESULT hr = WaitSection(name);
    if (FAILED(hr)) return hr;
  }
  if (id == CustomizationSectionId::kLists || id == CustomizationSectionId::kUsers) {
    // A section the loader failed to read answers its failure, not an empty section.
    HRESULT failed = LoaderFailure();
    if (FAILED(failed)) return failed;
  }
  HRESULT hr = section->QueryInterface(iid, out);
  if (waitSection) {
    HRESULT released = ReleaseSectionMutex(name);
    if (SUCCEEDED(hr) && FAILED(released)) {
      static_cast<IUnknown*>(*out)->Release();
      *out = nullptr;
      return released;
    }
  }
  return hr;
}

namespace Global {

HRESULT MakeCustomization(IProjectCustomization** customization) {
  return KxCreate<CCustomization>(customization);
}

}  // namespace Global
