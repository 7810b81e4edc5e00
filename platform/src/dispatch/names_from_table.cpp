// Name resolution over dispatch tables.
#include "kx/dispatch/table_dispatch.h"
#include "kx/text.h"

namespace {

bool SameName(const OLECHAR* a, const OLECHAR* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (KxCharLower(*a) != KxCharLower(*b)) return false;
  return *a == *b;
}

bool IsArgument(const KxDispParam& p) { return (p.flags & (KX_PARAM_LCID | KX_PARAM_RETVAL)) == 0; }

// Position of a parameter among the arguments of member m, or -1.
DISPID ArgumentPosition(const KxDispMember& m, const OLECHAR* name) {
  DISPID position = 0;
  for (UINT i = 0; i < m.paramCount; ++i) {
    if (!IsArgument(m.params[i])) continue;
    if (SameName(m.params[i].name, name)) return position;
    ++position;
  }
  return -1;
}

}  // namespace

HRESULT KxGetIDsOfNamesFromTable(const KxDispTable& table, LPOLESTR* names, UINT count, DISPID* dispids) {
  if (names == nullptr || dispids == nullptr || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) dispids[i] = DISPID_UNKNOWN;
  if (names[0] == nullptr) return DISP_E_UNKNOWNNAME;

  // The accessors of one property share a DISPID; parameter names are looked up in all of them.
  const KxDispTable* owner = nullptr;
  const KxDispMember* found = nullptr;
  for (const KxDispTable* t = &table; t != nullptr && found == nullptr; t = t->base) {
    for (UINT m = 0; m < t->memberCount; ++m) {
      if (SameName(t->members[m].name, names[0])) {
        found = &t->members[m];
        owner = t;
        break;
      }
    }
  }
  if (found == nullptr) return DISP_E_UNKNOWNNAME;
  dispids[0] = found->dispid;

  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    if (names[i] != nullptr) {
      for (UINT m = 0; m < owner->memberCount && dispids[i] == DISPID_UNKNOWN; ++m) {
        const KxDispMember& candidate = owner->members[m];
        if (candidate.dispid == found->dispid) dispids[i] = ArgumentPosition(candidate, names[i]);
      }
    }
    if (dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

const KxDispMember* KxFindDispMember(const KxDispTable& table, DISPID dispid, WORD flags, void** object) {
  // A call may allow several kinds (METHOD|PROPERTYGET); a method wins over a property get,
  // a property put over a put-by-reference.
  static const WORD kOrder[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                                DISPATCH_PROPERTYPUTREF};
  for (WORD kind : kOrder) {
    if ((flags & kind) == 0) continue;
    void* current = object != nullptr ? *object : nullptr;
    for (const KxDispTable* t = &table; t != nullptr; t = t->base) {
      for (UINT m = 0; m < t->memberCount; ++m) {
        const KxDispMember& member = t->members[m];
        if (member.dispid == dispid && member.invokeKind == kind) {
          if (object != nullptr) *object = current;
          return &member;
        }
      }
      if (t->base != nullptr && t->toBase != nullptr && current != nullptr) current = t->toBase(current);
    }
  }
  return nullptr;
}
