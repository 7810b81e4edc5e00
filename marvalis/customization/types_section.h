// CCustomizationTypes (coclass CustomizationTypes): the customization's types section, filled from
// the section text "Types" and committed as the item "Types": the requirement types by id (with
// those removed since the last load kept for the commit), the subtypes of the other entities by
// entity name (any letter case) and subtype id, and each entity's default subtype. New requirement
// types get the ids -100, -101, ... counted afresh after every load.
//
// Threads: the section's data is one snapshot (snapshot_section.h): a load, an added or a removed
// type builds the next snapshot aside and swaps it in under the section's lock, so a failed load
// leaves the section as it was and readers on other threads see the whole old or the whole new
// section. No lock is held while the server, the root or another object is called.
//
// Subtypes stay from one load to the next (a load adds only entities not present yet); they are
// dropped, and their entity-subtype views let go, when the section is bound anew or destroyed.
#pragma once

#include <map>

#include "customization/customization_subtype.h"
#include "customization/requirement_type.h"
#include "customization/snapshot_section.h"
#include "customization_types.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

// Entity names are compared without regard to case.
struct CEntityNameLess {
  bool operator()(const CBstr& a, const CBstr& b) const { return a.CompareNoCase(b.GetString()) < 0; }
};

struct CTypesData {
  typedef std::map<LONG, CComPtr<CCustomizationReqType>> TypeMap;
  typedef std::map<CBstr, CComPtr<CCustomizationSubtype>, CTextLess> SubtypeMap;  // by id text

  TypeMap types;
  TypeMap removed;
  std::map<CBstr, SubtypeMap, CEntityNameLess> subtypes;
  std::map<CBstr, CBstr, CEntityNameLess> defaults;
  LONG nextId = -100;
};

class CCustomizationTypes : public IDispatchImpl<ICustomizationTypes>,
                            public KxSupportErrorInfoOf<CCustomizationTypes>,
                            public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationTypes>,
                            public ICustomizationTypesInternal,
                            public CSnapshotSection<CTypesData> {
  KX_COCLASS(CCustomizationTypes, CustomizationTypes)

  CCustomizationTypes();
  void FinalRelease();

  // The section contract (the record item is "Types"). Binding anew drops every subtype.
  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  using CSnapshotSection::LoadSection;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  // Reads a section text: DIGEST becomes the digest; DATA's record has one item per entity:
  // "REQ" (any letter case) holds one requirement type per record, any other entity first
  // {DEFAULT_SUBTYPE} and then one subtype per record. 5000 "Unexpected empty parameter." for a
  // text without a record; a type's or subtype's failure ends the load. A failure leaves the
  // section as it was.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;

  // ICustomizationTypes.
  HRESULT AddCustomizationType(LONG entity, BSTR name, LONG sourceTypeId, ICustomizationType** type) override;
  HRESULT RemoveCustomizationType(LONG entity, LONG typeId) override;
  HRESULT GetEntityCustomizationTypes(LONG entity, IList** types) override;
  HRESULT GetEntityCustomizationType(LONG entity, LONG typeId, ICustomizationType** type) override;
  HRESULT GetEntityCustomizationSubtypes(BSTR entityName, IList** subtypes) override;
  HRESULT GetEntityCustomizationSubtype(BSTR entityName, BSTR subtypeId, ICustomizationSubtype** subtype) override;
  HRESULT GetDefaultSubtype(BSTR entityName, ICustomizationSubtype** subtype) override;

  // ICustomizationTypesInternal.
  HRESULT GetChangesText(BSTR* text) override;
  HRESULT LoadSection(VARIANT text) override;
  HRESULT RequirementTypeExists(BSTR name, VARIANT_BOOL* exists) override;
  HRESULT RemoveFieldFromEntityTypes(LONG entity, BSTR fieldName) override;
  HRESULT AddFieldToDefaultRequirementType(LONG entity, BSTR fieldName) override;
  HRESULT AddFieldToRequirementTypes(LONG entity, BSTR fieldName) override;
  HRESULT RemoveFieldFromRequirementTypes(LONG entity, BSTR fieldName) override;

 private:
  HRESULT ParseInto(const WCHAR* text);
  // The type of the id in the current snapshot, or 5100 "The specified subtype does not exist.".
  HRESULT FindType(LONG typeId, CComPtr<CCustomizationReqType>& type);
  static bool HasTypeNamed(const CTypesData& data, const CBstr& name);
  // Asks the server whether the type may be removed ("ValidateRemoveType"): S_OK or the refusal.
  HRESULT ValidateRemoval(LONG typeId);
  // Each requirement type's AddField or RemoveField; the first failure ends the walk.
  HRESULT ForEachType(bool add, const CBstr& fieldName);
  static void DropSubtypes(const CTypesData& data);
};
