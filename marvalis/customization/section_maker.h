// The maker of a section of the customization root's table (customization/section_table.h), one
// for every section class: a new T with one reference, handed out as its identity and as its
// section contract. Arguments go to T's Init (KxCreate). E_POINTER for a null out; on failure
// both outs are null.
#pragma once

#include <utility>

#include "customization/customization_section.h"
#include "kx/com/object.h"

template <class T, class... Args>
HRESULT MakeCustomizationSection(IUnknown** object, CCustomizationSection** section, Args&&... args) {
  if (!object || !section) return E_POINTER;
  *object = nullptr;
  *section = nullptr;
  CComObject<T>* made = nullptr;
  const HRESULT hr = KxCreate<T>(&made, std::forward<Args>(args)...);
  if (FAILED(hr)) return hr;
  *object = made->GetUnknown();
  *section = made;
  return S_OK;
}
