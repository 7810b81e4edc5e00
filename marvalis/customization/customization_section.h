// What the customization root requires of each of its section objects, and the digest holder every
// section that travels in the customization record carries.
//
// A section object is a COM object of its own class. Its maker hands the root one counted reference
// to the object and a plain pointer to the object's section contract (a base of the same object,
// alive as long as the reference). The root calls the contract under its own critical section; a
// section that readers reach on other threads guards its own data.
//
// Contract operations that return an HRESULT publish a failure as the calling thread's error
// information (Global::Make*Error) and never throw.
#pragma once

#include <mutex>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
struct IUnknown;

// The digest of one section: the version text of its data that the server chose. "@$@" means that
// the section holds no data yet, and is what a new holder holds. Safe to read and set from any
// thread.
class CCustomizationPartDigest {
 public:
  static constexpr const WCHAR* kNoData = u"@$@";

  CCustomizationPartDigest() : digest_(kNoData) {}
  CCustomizationPartDigest(const CCustomizationPartDigest&) = delete;
  CCustomizationPartDigest& operator=(const CCustomizationPartDigest&) = delete;

  CBstr GetDigest() const {
    std::lock_guard<std::mutex> guard(lock_);
    return digest_;
  }
  void SetDigest(const CBstr& digest) {
    std::lock_guard<std::mutex> guard(lock_);
    digest_ = digest;
  }
  // Back to "@$@" (the section dropped its data).
  void ResetDigest() { SetDigest(CBstr(kNoData)); }

 private:
  mutable std::mutex lock_;
  CBstr digest_;
};

// The section contract.
class CCustomizationSection {
 public:
  // Binds the section to the link and the project key and drops all its items (the digest goes
  // back to "@$@").
  virtual HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) = 0;
  // Loads the section from its section text (section_text.h). An empty text changes nothing and
  // succeeds. What a text without a record, or a DATA without rows, does is the section's rule.
  virtual HRESULT LoadSection(const CBstr& sectionText) = 0;
  // The section's changes text: one field record per changed item; empty when nothing changed.
  virtual HRESULT GetChangesText(CBstr& changes) = 0;
  // Whether any item changed since the last load or commit.
  virtual HRESULT IsSectionChanged(bool& changed) = 0;
  // Takes a copy of a new link (and the project key) for later server calls.
  virtual void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) = 0;
  // The digest holder of the named record item ("Tables", "Modules", ...), or null when the
  // section has none of that name (the workflow flags have none at all).
  virtual CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) = 0;

 protected:
  ~CCustomizationSection() = default;
};

// Creates a new section object: *object gets one reference, *section points into that object.
// On failure both are null and the error information is published.
typedef HRESULT (*CustomizationSectionMaker)(IUnknown** object, CCustomizationSection** section);
