/*
 * Keeps the business views in a map by name and serves lookups, adds, removals and renames on it.
 * Readers take the current snapshot and walk it; adds and renames copy the map under the section's
 * lock, change the copy and swap it in. Removal and revival leave the map alone and change only
 * the view itself. A view's put_Name comes back here through RenameBusinessView, which keeps the
 * key in step with the view's name.
 */
#include "customization/business_views_section.h"

#include "customization/section_of_project.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

namespace {

const LONG kViewDuplicate = 9400;   // KxOLE_BUSINESS_VIEW_TECHNICAL_NAME_E_DUPLICATE
const LONG kViewNotFound = 9401;    // KxOLE_BUSINESS_VIEW_E_NOT_FOUND
const LONG kViewEmptyName = 9402;   // KxOLE_BUSINESS_VIEW_EMPTY_NAME
const LONG kViewCannotLoad = 9403;  // KxOLE_BUSINESS_VIEW_E_CANNOT_LOAD
const LONG kEmptyLabel = 9405;  // KxOLE_BUSINESS_VIEW_EMPTY_LABEL

}  // namespace

CCustomizationBusinessViews::CCustomizationBusinessViews() : CItemsSection(u"BusinessViews") {}

HRESULT CCustomizationBusinessViews::ParseSectionText(const WCHAR* text) {
  return ParseKeyedItems<CCustomizationBusinessView>(text, kViewCannotLoad);
}

void CCustomizationBusinessViews::SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  CSnapshotSection::SetSectionLink(link, projectKey);
  // The section takes the link first, so views added from then on are created with it; the loop
  // then reaches those already in the map.
  std::shared_ptr<const BusinessViewMap> views = Current();
  for (const auto& entry : *views) entry.second->Rebind(link, projectKey);
}

CComPtr<CCustomizationBusinessView> CCustomizationBusinessViews::Find(const WCHAR* name) {
  std::shared_ptr<const BusinessViewMap> views = Current();
  auto it = views->find(CBstr(name ? name : u""));
  return it == views->end() ? CComPtr<CCustomizationBusinessView>() : it->second;
}

HRESULT CCustomizationBusinessViews::get_BusinessView(BSTR Name, ICustomizationBusinessView** pVal) {
  return KxMethod(this, "get_BusinessView", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationBusinessView> found = Find(Name);
    // Logged before the result is tested, so a miss leaves a record too.
    CLogRecord log("CCustomizationBusinessViews::get_BusinessView", true, true, false, this, g_pLogMQ);
    log.AddMsg(Name ? Name : u"");
    log.AddMsg(found ? u"UT::CCustomizationBusinessViews::get_BusinessView>found"
                     : u"UT::CCustomizationBusinessViews::get_BusinessView>not found");
    if (!found) return Global::FailWithCode(kViewNotFound);
    *pVal = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationBusinessViews::get_BusinessViewByID(LONG ID, ICustomizationBusinessView** pVal) {
  return KxMethod(this, "get_BusinessViewByID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const BusinessViewMap> views = Current();
    // The map is keyed by name, so finding an id takes a walk that locks each view for a moment.
    // The first match in name order wins, deleted or not.
    for (const auto& entry : *views) {
      if (entry.second->Id() == ID) {
        *pVal = CComPtr<CCustomizationBusinessView>(entry.second).Detach();
        return S_OK;
      }
    }
    return Global::FailWithCode(kViewNotFound);
  });
}

HRESULT CCustomizationBusinessViews::get_BusinessViews(IList** pVal) {
  return KxMethod(this, "get_BusinessViews", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const BusinessViewMap> views = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : *views) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = static_cast<ICustomizationBusinessView*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationBusinessViews::AddBusinessView(BSTR Name, BSTR Label, ICustomizationBusinessView** pVal) {
  return KxMethod(this, "AddBusinessView", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr name(Name ? Name : u"");
    const CBstr label(Label ? Label : u"");
    if (name.IsEmpty()) return Global::FailWithCode(kViewEmptyName);
    if (label.IsEmpty()) return Global::FailWithCode(kEmptyLabel);
    CComPtr<CCustomizationBusinessView> view;
    {
      // Lookup and insert share one lock; otherwise two threads adding the same name could both
      // find it free, and the later map would drop the earlier view.
      SectionLock lock(sectionLock_);
      std::shared_ptr<const BusinessViewMap> views = snapshot_;
      auto it = views->find(name);
      if (it == views->end()) {
        HRESULT hr = CCustomizationBusinessView::Create(Link(), ProjectKey(),
                                                        CCustomizationBusinessView::NewViewData(name, label), view);
        if (FAILED(hr)) return hr;
        auto next = std::make_shared<BusinessViewMap>(*views);
        (*next)[name] = view;
        snapshot_ = std::move(next);
        *pVal = view.Detach();
        return S_OK;
      }
      view = it->second;
    }
    if (!view->IsDeleted()) return Global::FailWithCode(kViewDuplicate);
    // The same object comes back, not a new one: a deleted view with id 12 returns with id 12, its
    // query and description as they were and only the label replaced. Both calls mark it updated.
    HRESULT hr = view->SetDeleted(VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    hr = view->put_Label(const_cast<BSTR>(label.GetString()));
    if (FAILED(hr)) return hr;
    *pVal = view.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationBusinessViews::RemoveBusinessView(BSTR Name) {
  return KxMethod(this, "RemoveBusinessView", [&]() -> HRESULT {
    CComPtr<CCustomizationBusinessView> found = Find(Name);
    if (!found) return Global::FailWithCode(kViewNotFound);
    // The entry stays in the map, so AddBusinessView can find and revive it, and the deletion can
    // still be written as a change.
    return found->SetDeleted(VARIANT_TRUE);
  });
}

HRESULT CCustomizationBusinessViews::RenameBusinessView(BSTR oldName, BSTR newName, IUnknown* view) {
  return KxMethod(this, "RenameBusinessView", [&]() -> HRESULT {
    const CBstr from(oldName ? oldName : u"");
    const CBstr to(newName ? newName : u"");
    CCustomizationBusinessView* given = dynamic_cast<CCustomizationBusinessView*>(view);
    SectionLock lock(sectionLock_);
    std::shared_ptr<const BusinessViewMap> views = snapshot_;
    auto it = views->find(from);
    // The identity test stops a view left over from an earlier load from moving the entry of the
    // object that has its name now.
    if (it == views->end() || !given || it->second.p != given) return Global::FailWithCode(kViewNotFound);
    auto held = views->find(to);
    // Finding the same object under the new name is allowed, since keys ignore letter case:
    // renaming "Sales" to "SALES" finds the view itself.
    if (held != views->end() && held->second.p != given) return Global::FailWithCode(kViewDuplicate);
    auto next = std::make_shared<BusinessViewMap>(*views);
    CComPtr<CCustomizationBusinessView> moved = it->second;
    // Erase has to come first. "Sales" and "SALES" are one key, so storing first would keep the
    // old spelling and the erase would then remove the view.
    next->erase(from);
    (*next)[to] = moved;
    snapshot_ = std::move(next);
    return S_OK;
  });
}
