// Name resolution and DISPID lookup over dispatch tables, through their indexes.
#include "disp_index.h"
#include "kx/dispatch/table_dispatch.h"
#include "name_fold.h"

namespace {

bool IsArgument(const KxDispParam& p) { return (p.flags & (KX_PARAM_LCID | KX_PARAM_RETVAL)) == 0; }

// Position of a parameter among the arguments of member m, or -1.
DISPID ArgumentPosition(const KxDispMember& m, const OLECHAR* name) {
  DISPID position = 0;
  for (UINT i = 0; i < m.paramCount; ++i) {
    if (!IsArgument(m.params[i])) continue;
    if (kxdisp::SameName(m.params[i].name, name)) return position;
    ++position;
  }
  return -1;
}

// names[0] is `found`, declared by `owner`. The accessors of one property share a DISPID;
// parameter names are looked up in all of them.
HRESULT ResolveMember(const KxDispTable& owner, const KxDispMember& found, LPOLESTR* names, UINT count,
                      DISPID* dispids) {
  dispids[0] = found.dispid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    if (names[i] != nullptr) {
      for (UINT m = 0; m < owner.memberCount && dispids[i] == DISPID_UNKNOWN; ++m) {
        const KxDispMember& candidate = owner.members[m];
        if (candidate.dispid == found.dispid) dispids[i] = ArgumentPosition(candidate, names[i]);
      }
    }
    if (dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

}  // namespace

HRESULT KxGetIDsOfNamesFromIndex(const KxDispNameIndex& index, LPOLESTR* names, UINT count, DISPID* dispids,
                                 size_t* position) {
  if (position != nullptr) *position = index.TableCount();
  if (names == nullptr || dispids == nullptr || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) dispids[i] = DISPID_UNKNOWN;
  if (names[0] == nullptr) return DISP_E_UNKNOWNNAME;
  const kxdisp::NameEntry* found = index.FindName(names[0]);
  if (found == nullptr) return DISP_E_UNKNOWNNAME;
  if (position != nullptr) *position = found->position;
  return ResolveMember(*found->owner, *found->member, names, count, dispids);
}

HRESULT KxGetIDsOfNamesFromTable(const KxDispTable& table, LPOLESTR* names, UINT count, DISPID* dispids) {
  return KxGetIDsOfNamesFromIndex(kxdisp::IndexOfTable(table), names, count, dispids, nullptr);
}

const KxDispMember* KxFindDispMember(const KxDispTable& table, DISPID dispid, WORD flags, void** object) {
  // A call may allow several kinds (METHOD|PROPERTYGET); a method wins over a property get,
  // a property put over a put-by-reference.
  static const WORD kOrder[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                                DISPATCH_PROPERTYPUTREF};
  const KxDispNameIndex& index = kxdisp::IndexOfTable(table);
  for (WORD kind : kOrder) {
    if ((flags & kind) == 0) continue;
    const kxdisp::DispidEntry* entry = index.FindDispid(dispid, kind);
    if (entry == nullptr) continue;
    if (object != nullptr) {
      // The object pointer follows the chain down to the declaring table, as far as it can.
      void* current = *object;
      const KxDispTable* t = &table;
      for (uint32_t d = 0; d < entry->depth; ++d, t = t->base)
        if (t->base != nullptr && t->toBase != nullptr && current != nullptr) current = t->toBase(current);
      *object = current;
    }
    return entry->member;
  }
  return nullptr;
}
