// How an item of a keyed section reaches the section that holds it now: through the customization
// root of its project key, as the root hands the section out, cast to the section's class. An item
// held across a reload reaches the section of the reload, which may hold another object in its
// place.
#pragma once

#include "customization/section_table.h"
#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The section object of the id that the project's root hands out (the KPI types, the breakdown
// types, the business views or the report project templates). The root's failure is returned;
// E_NOINTERFACE for another section.
[[nodiscard]] HRESULT SectionObjectOfProject(const CBstr& projectKey, CustomizationSectionId id,
                                             CComPtr<IUnknown>& section);

// The same as its class; E_NOINTERFACE when the root holds an object of another class there.
template <class Section>
[[nodiscard]] HRESULT SectionOfProject(const CBstr& projectKey, CustomizationSectionId id, CComPtr<IUnknown>& held,
                                       Section*& section) {
  section = nullptr;
  const HRESULT hr = SectionObjectOfProject(projectKey, id, held);
  if (FAILED(hr)) return hr;
  section = dynamic_cast<Section*>(held.p);
  return section ? S_OK : E_NOINTERFACE;
}

// A code of the module's own whose text is the code map's (KxMethodError in a method frame).
HRESULT FailWithCode(LONG code);

// A text into a new BSTR; E_POINTER for a null out-parameter.
HRESULT CopyToBstr(const CBstr& text, BSTR* out);

inline VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace Global
