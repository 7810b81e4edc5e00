// Moving a folder under another father.
#include "instances/folders/folder_tree.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/comutil.h"
#include "runtime/records/cfrec.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kMoveRefusedText = 398;  // "Move is not allowed because father is a %s  node."
constexpr LONG kNewOrder = -4;

}  // namespace

HRESULT CHierarchyFolder::Move(VARIANT newFather) {
  auto refused = [&] {
    return data_->MakeFormatKxErrorId(KxOLE_E_PERMISSION, kMoveRefusedText, CBstr(u"<Main Root>"), CBstr());
  };
  const LONG ownId = NodeId();
  // Root, Unattached and a folder of id -1 cannot be moved; this is settled before the argument is
  // looked at.
  if (IsClientNode(ownId) || ownId == -1) return refused();
  LONG fatherId = 0;
  // Both pointer types share the VARIANT's union, so punkVal reads either one. A null pointer or
  // an object that is no folder gives E_INVALIDARG.
  if (newFather.vt == VT_DISPATCH || newFather.vt == VT_UNKNOWN) {
    CComPtr<IBaseEntityFolder> father;
    if (!newFather.punkVal ||
        FAILED(newFather.punkVal->QueryInterface(KxIidOf<IBaseEntityFolder>(), reinterpret_cast<void**>(&father))))
      return E_INVALIDARG;
    HRESULT hr = father->get_NodeID(&fatherId);
    if (FAILED(hr)) return hr;
  } else {
    _variant_t number;
    // Takes numbers and numeric text alike: the string "12" becomes father id 12.
    HRESULT hr = VariantChangeType(&number, &newFather, 0, VT_I4);
    if (FAILED(hr)) return data_->MakeKxErrorFromComError(_com_error(hr));
    fatherId = number.lVal;
  }
  // Root stays allowed as a target, unlike Unattached and id -1.
  if (fatherId == -1 || fatherId == kUnattachedNodeId) return refused();

  FolderLock lock(*this);
  // The moved folder is held for the whole move: the re-binding takes the map's reference.
  CComPtr<_IBaseEntityFolder> self(Internal());
  // Fetched before SetFatherId below replaces the id it is found by; the old father is needed
  // later to drop the child from its list.
  CComPtr<IDispatch> oldFather;
  HRESULT hr = FolderTree::GetNode(row_, *tree_, data_->FatherId(), link_, &oldFather);
  if (FAILED(hr)) return hr;
  try {
    CBstr fatherText;
    fatherText.Format(u"%ld", fatherId);
    hr = data_->PutLoadedFieldValue(CBstr(*row_.fatherField), _variant_t(fatherText.GetString()), link_);
    if (FAILED(hr)) return hr;
    hr = data_->ReloadFromDataCache(CBstr(*row_.pathField));
    if (FAILED(hr)) return hr;
    CFRec record;
    record.AddItem(u"TABLE_NAME", *row_.table);
    record.AddLong(u"ID", ownId);
    record.AddLong(u"NEW_FATHER", fatherId);
    record.AddLong(u"NEW_ORDER", kNewOrder);
    record.AddItem(u"METHOD", u"MOVE");
    CBstr reply;
    hr = data_->_DoPost_(record.GetRecordString(), reply, link_, 0);
    if (FAILED(hr)) return hr;
    // Set only after the post has succeeded, and before Reinitialize, which binds the folder again
    // with this father id.
    data_->SetFatherId(fatherId);
    CComPtr<_IBaseEntityFolder> from;
    hr = oldFather->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&from));
    // The child leaves the old father's list first, then joins the new one's. Either list may be
    // fetched only now, after the server's move, and _MoveChild_ accepts a child already gone or
    // already there.
    if (SUCCEEDED(hr)) hr = from->_MoveChild_(self, VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> newFatherNode;
    hr = FolderTree::GetNode(row_, *tree_, fatherId, link_, &newFatherNode);
    if (FAILED(hr)) return hr;
    CComPtr<_IBaseEntityFolder> to;
    hr = newFatherNode->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&to));
    if (SUCCEEDED(hr)) hr = to->_MoveChild_(self, VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    return Reinitialize();
  } catch (const _com_error& error) {
    // A raised error reloads the father field, which was given the new id above, from the data
    // cache. If that reload fails, its result is returned instead of the raised error.
    hr = data_->ReloadFromDataCache(CBstr(*row_.fatherField));
    return FAILED(hr) ? hr : data_->MakeKxErrorFromComError(error);
  }
}
