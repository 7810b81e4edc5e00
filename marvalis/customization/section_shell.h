// The sections whose own classes are not built yet stand in as shells: a shell keeps the digest
// of its section (the permissions keep both of theirs, "Tables" and "TransitionsRules") and the
// last section text it was given, has no changes, and offers none of its section's interfaces, so
// that the root's getter answers its missing-section error. The risk-based testing shell also
// answers the commit's question whether its settings may be committed: TRUE, as there are none.
#pragma once

#include <mutex>

#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization/section_table.h"
#include "customization_sections.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"

class CCustomizationShellPart : public CCustomizationBase, public CCustomizationSection {
 public:
  // The creation step: the record names the shell keeps digests for (the second may be null).
  void Init(const WCHAR* first, const WCHAR* second);

  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // A plain section text for a shell of one name; for the permissions the customization record
  // that holds their two items.
  HRESULT LoadSection(const CBstr& sectionText) override;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override;

  // The last text LoadSection took.
  CBstr LastSectionText() const;

 private:
  HRESULT LoadOne(int index, const CBstr& sectionText);

  const WCHAR* names_[2] = {nullptr, nullptr};
  CCustomizationPartDigest digests_[2];
  mutable std::mutex textLock_;
  CBstr lastText_;
};

class CCustomizationShell : public CCustomizationShellPart,
                            public ICustomizationInternal,
                            public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CCustomizationShell)
    COM_INTERFACE_ENTRY(ICustomizationInternal)
  END_COM_MAP()

  // Null: a shell has nothing to send.
  HRESULT GetChangesText(BSTR* text) override;
  using CCustomizationShellPart::GetChangesText;
};

class CCustomizationRBTShell : public CCustomizationShellPart,
                               public ICustomizationRBTInternal,
                               public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CCustomizationRBTShell)
    COM_INTERFACE_ENTRY(ICustomizationRBTInternal)
    COM_INTERFACE_ENTRY(ICustomizationInternal)
  END_COM_MAP()

  HRESULT GetChangesText(BSTR* text) override;
  using CCustomizationShellPart::GetChangesText;
  // A VT_BSTR text goes to the section contract's load; any other type is E_INVALIDARG.
  HRESULT LoadSection(VARIANT text) override;
  using CCustomizationShellPart::LoadSection;
  // The settings do not exist yet: nothing can be marked. E_NOTIMPL with a clear error.
  HRESULT SetUpdated(VARIANT_BOOL updated) override;
  // TRUE: nothing stands in the way of a commit.
  HRESULT ValidateForCommit(VARIANT_BOOL* valid) override;
  // No testing policy yet: E_NOTIMPL with a clear error.
  HRESULT GetTestingPolicyText(BSTR* text) override;
};

namespace Global {

// The makers of the shells of the section table.
HRESULT MakeCustomizationShell(CustomizationSectionId id, IUnknown** object, CCustomizationSection** section);

}  // namespace Global
