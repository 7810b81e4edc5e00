/*
 * Stands in for links, defects and their factory, and records what reaches them. A link's data
 * object and COM object are made together, and the data object splits the owner key into entity
 * type and id. Defects are found by type name first, through g_bugFactory, and then by numeric id
 * in its map.
 */
#include "link_doubles.h"

#include "kx/com/comptr.h"
#include "kx/safearray.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/strings/cbstr.h"

namespace linktest {

CComPtr<BugFactoryDouble> g_bugFactory;

HRESULT LinkDataDouble::Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                                   const VARIANT& id) {
  // Set before the base call, so it holds the flag even if that call fails.
  madeByAddItem = isNew;
  return CKxBaseField::Initialize(link, isVirtual, isNew, virtualFather, id);
}

// Accepts an exact VARIANT array only; a by-reference one is refused. A failure midway leaves the
// elements read so far in the pair.
HRESULT LinkDataDouble::InitNewItem(const VARIANT& given, const CRemApiLinkXPtr&) {
  pair.clear();
  if (given.vt != (VT_ARRAY | VT_VARIANT) || !given.parray) return E_INVALIDARG;
  // These defaults describe an empty range: if the bounds can't be read, the loop is skipped and
  // the empty pair is refused. Bounds are inclusive, so 0 and 1 give two elements.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(given.parray, 1, &lower);
  SafeArrayGetUBound(given.parray, 1, &upper);
  for (LONG index = lower; index <= upper; ++index) {
    _variant_t element;
    if (FAILED(SafeArrayGetElement(given.parray, &index, element.GetAddress()))) return E_FAIL;
    pair.push_back(CBstr(static_cast<const VARIANT&>(element)).GetString());
  }
  if (pair.empty()) return E_INVALIDARG;
  const CBstr ownerKey(pair[0].c_str());
  entityType = CExtensibleID::GetTaggedPart(ownerKey, u"TYPE:").GetString();
  // Going through an int stores the id as plain decimal text.
  entityId = CBstr(static_cast<int>(CExtensibleID::ParseNumericId(ownerKey))).GetString();
  return S_OK;
}

void LinkDouble::Bind(const CObjectTypeInfo* type) {
  data_ = std::make_unique<LinkDataDouble>(type);
  data_->SetControllingUnknown(GetUnknown());
}

HRESULT MakeLinkData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  CComPtr<LinkDouble> link = kxtest::MakeFake<LinkDouble>([type](LinkDouble& made) { made.Bind(type); });
  data = MakeComRefPtr<CKxBaseField>(static_cast<CKxBaseField*>(&link->Data()));
  return S_OK;
}

// Null gives null; the link owns the returned object.
LinkDataDouble* LinkData(IDispatch* link) {
  auto* made = dynamic_cast<CComObject<LinkDouble>*>(link);
  return made ? &made->Data() : nullptr;
}

CComPtr<BugDouble> MakeBug(LONG id) {
  return kxtest::MakeFake<BugDouble>([id](BugDouble& bug) { bug.bugId = id; });
}

// Asking twice for a stored id answers the same double, not a new one.
HRESULT BugFactoryDouble::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (id.vt != VT_I4) return E_INVALIDARG;
  auto found = stored.find(id.lVal);
  if (found == stored.end()) return static_cast<HRESULT>(0x800403F3u);  // no such defect
  return found->second->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

HRESULT FactoryByTypeName(const CRemApiLinkXPtr&, const WCHAR* typeName, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A null name is compared as empty text and so doesn't match; "bug" does.
  if (!g_bugFactory || CBstr(typeName ? typeName : u"").CompareNoCase(u"BUG") != 0) return E_NOTIMPL;
  return g_bugFactory->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

// Adds one entry per event, even when the item has no readable ID. Type "X" with ID 7 gives "X 7",
// otherwise just "X".
void LinkEventsConnection::Fire_OnAddItem(BSTR type, VARIANT item) {
  std::u16string entry(type ? type : u"");
  CComPtr<IBaseField> link;
  if (item.vt == VT_DISPATCH && item.pdispVal &&
      SUCCEEDED(item.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&link)))) {
    _variant_t id;
    if (SUCCEEDED(link->get_ID(id.GetAddress())))
      entry += u" " + std::u16string(CBstr(static_cast<const VARIANT&>(id)).GetString());
  }
  added.push_back(entry);
}

// The notification is recorded whatever answer the test has set.
LONG RequirementDouble::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) {
  heard.emplace_back(payload.event, std::u16string(payload.text.GetString()));
  return answer;
}

}  // namespace linktest
