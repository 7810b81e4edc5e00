// CSnapshotSection<Data>: the part of a section object whose items are one immutable snapshot.
// A load builds the next snapshot aside and swaps it in under the section's lock only when the
// whole text was read, so a failed load leaves the section as it was; readers take the lock just
// long enough to take the current snapshot, so a reload never pulls items away from a reader on
// another thread. The same lock guards the link and the project key.
#pragma once

#include <memory>

#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization/section_operation.h"
#include "kx/com/threading_model.h"
#include "runtime/strings/cbstr.h"

template <class Data>
class CSnapshotSection : public CCustomizationBase,
                         public CCustomizationSection,
                         public CCustomizationPartDigest {
 public:
  // Binds the section and drops its items and its digest.
  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override {
    return SectionOperation([&]() -> HRESULT {
      auto empty = std::make_shared<const Data>();
      SectionLock lock(sectionLock_);
      BindCustomization(link, projectKey);
      snapshot_ = std::move(empty);
      ResetDigest();
      return S_OK;
    });
  }
  // Only the link (and key) change: the items stay.
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override {
    SectionLock lock(sectionLock_);
    BindCustomization(link, projectKey);
  }
  // This section's holder for its record item, named in any letter case.
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override {
    return sectionName && lstrcmpiW(sectionName, itemName_) == 0 ? this : nullptr;
  }
  // An empty text changes nothing; any other is parsed.
  HRESULT LoadSection(const CBstr& sectionText) override {
    if (sectionText.IsEmpty()) return S_OK;
    return ParseSectionText(sectionText.GetString());
  }
  // Reads a section text into a new snapshot; a failure leaves the section as it was.
  [[nodiscard]] virtual HRESULT ParseSectionText(const WCHAR* text) = 0;

 protected:
  typedef CComCritSecLock<CComAutoCriticalSection> SectionLock;

  explicit CSnapshotSection(const WCHAR* itemName) : itemName_(itemName) {}

  std::shared_ptr<const Data> Current() {
    SectionLock lock(sectionLock_);
    return snapshot_;
  }
  CRemApiLinkXPtr LinkCopy() {
    SectionLock lock(sectionLock_);
    return Link();
  }
  CBstr ProjectKeyCopy() {
    SectionLock lock(sectionLock_);
    return ProjectKey();
  }
  // The link and the project key as one bound pair.
  void BindingCopy(CRemApiLinkXPtr& link, CBstr& projectKey) {
    SectionLock lock(sectionLock_);
    link = Link();
    projectKey = ProjectKey();
  }
  // Swaps a fully read snapshot in, with the digest of the text it was read from.
  void Publish(std::shared_ptr<const Data> next, const CBstr& digest) {
    SectionLock lock(sectionLock_);
    snapshot_ = std::move(next);
    SetDigest(digest);
  }
  // Asks the server for this section alone ("GetProjectCustomizationData" with {item: request})
  // and hands out the answer's item: S_FALSE, with an empty text, when the answer has none.
  // Throws what the server call throws.
  HRESULT FetchSectionText(const WCHAR* request, CBstr& text);

  // The lock is held through a counted pointer so that objects of the section that outlive it
  // (the fields of the fields section) can share it; it guards snapshot_, the link and the key.
  const std::shared_ptr<CComAutoCriticalSection> sharedLock_ = std::make_shared<CComAutoCriticalSection>();
  CComAutoCriticalSection& sectionLock_ = *sharedLock_;
  std::shared_ptr<const Data> snapshot_ = std::make_shared<const Data>();

 private:
  const WCHAR* itemName_;
};

// The fetch without the template: one request text, one answer.
HRESULT FetchCustomizationSectionText(const CRemApiLinkXPtr& link, const WCHAR* itemName, const WCHAR* request,
                                      CBstr& text);

template <class Data>
HRESULT CSnapshotSection<Data>::FetchSectionText(const WCHAR* request, CBstr& text) {
  return FetchCustomizationSectionText(LinkCopy(), itemName_, request, text);
}
