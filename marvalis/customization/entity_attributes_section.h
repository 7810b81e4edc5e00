// CCustomizationEntityAttributes (coclass CustomizationEntityAttributes): the customization's
// read-only "EntityAttributes" section, the attributes (id, name, default value) of each entity as
// the server describes them; CCustomizationEntityAttribute (coclass CustomizationEntityAttribute)
// is one attribute. Nothing is ever committed.
//
// Threads: the entities are one snapshot (snapshot_section.h); a failed load leaves the section
// and its digest as they were. An attribute never changes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "customization/snapshot_section.h"
#include "customization_entities.h"
#include "framework_seams.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationEntityAttribute : public IDispatchImpl<ICustomizationEntityAttribute>,
                                      public KxSupportErrorInfoOf<CCustomizationEntityAttribute>,
                                      public CComObjectRootEx<CComMultiThreadModel>,
                                      public CComCoClass<CCustomizationEntityAttribute> {
  KX_COCLASS(CCustomizationEntityAttribute, CustomizationEntityAttribute)

  // A new attribute with one reference for the caller.
  [[nodiscard]] static HRESULT Create(const WCHAR* id, const WCHAR* name, const WCHAR* defaultValue,
                                      CComPtr<CCustomizationEntityAttribute>& attribute);

  HRESULT get_ID(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_DefaultValue(BSTR* pVal) override;

 private:
  CBstr id_;
  CBstr name_;
  CBstr defaultValue_;
};

// The lists of the entities, by entity name (letter case counts).
typedef std::unordered_map<std::u16string, CComPtr<IList>> EntityAttributeLists;

class CCustomizationEntityAttributes : public IDispatchImpl<ICustomizationEntityAttributes>,
                                       public KxSupportErrorInfoOf<CCustomizationEntityAttributes>,
                                       public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<CCustomizationEntityAttributes>,
                                       public CSnapshotSection<EntityAttributeLists> {
  KX_COCLASS(CCustomizationEntityAttributes, CustomizationEntityAttributes)

  CCustomizationEntityAttributes();

  // A blank text (empty or blanks only) fails with E_INVALIDARG; a text without a record with 5000
  // "Unexpected empty parameter."; either leaves the section as it was.
  HRESULT LoadSection(const CBstr& sectionText) override;
  // DIGEST becomes the digest; DATA is one record with one item per entity, whose value holds one
  // record per attribute read by position (id, name, default value). An entity whose value holds
  // no record is left out.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // Nothing to commit.
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

  // The list of the entity (the section's own list object), or null when it has none; S_FALSE in
  // both cases.
  HRESULT GetEntityAttributes(BSTR EntityName, IList** pVal) override;
};
