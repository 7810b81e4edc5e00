// CKxBaseReq: the fields the user does not set directly: the status a new requirement takes from
// its type, and the review state that a change of a reviewed requirement turns back.
#include "connection/login_info.h"
#include "connection/server_link.h"
#include "customization_lists.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "metadata/system_fields.h"
#include "requirements/req_data.h"
#include "runtime/errors/module_strings.h"

namespace {

constexpr UINT kReqReviewedText = 212;
constexpr UINT kReqNotReviewedText = 213;
constexpr UINT kReqNewNotApplicableText = 502;
constexpr UINT kReqNewNotCoveredText = 503;
constexpr WCHAR kReqReviewParameter[] = u"REQUIREMENT_REVIEWED_FIELD_AUTOMATIC_UPDATE";

}  // namespace

// typeCovers picks both the text and the route: a covering type gets the not-covered text through
// _put_Field, any other the not-applicable text through ResetValue.
HRESULT CKxBaseReq::SetNewStatus(bool typeCovers, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (typeCovers) {
    _variant_t status(CBstrFromResourceId(kReqNewNotCoveredText).GetString());
    return _put_Field(u"RQ_REQ_STATUS", status, item, link, false);
  }
  return ResetValue(u"RQ_REQ_STATUS", CBstrFromResourceId(kReqNewNotApplicableText), link);
}

// Turns the review state back to the not-reviewed text. S_OK is also the answer when a check
// decides that nothing is to be written, so the result does not tell whether the field changed.
HRESULT CKxBaseReq::UpdateReviewedOnChange(IDispatch* item, const CRemApiLinkXPtr& link) {
  try {
    // A field that already counts as modified is left alone; otherwise a review state set along
    // with the change would be overwritten.
    if (IsFieldModifiedLocked(CBstr(u"RQ_REQ_REVIEWED"))) return S_OK;
    CBstr current;
    HRESULT hr = ReadText(u"RQ_REQ_REVIEWED", current, item, link);
    if (FAILED(hr)) return hr;
    CLoginInfo* login = link.LoginInfo();
    CBstr parameter;
    // Only a parameter that is found and equals N, in upper or lower case, switches the update
    // off. Without a login or without the parameter the update goes on.
    if (login && login->TryGetParameterValue(CBstr(kReqReviewParameter), parameter) &&
        parameter.CompareNoCase(u"N") == 0)
      return S_OK;
    const bool reviewed = current.CompareNoCase(CBstrFromResourceId(kReqReviewedText).GetString()) == 0;
    // An empty state passes only when IsVirtual holds; an empty state otherwise, or a text other
    // than the reviewed one, ends here.
    if (!reviewed && !(current.IsEmpty() && IsVirtual())) return S_OK;
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    CComPtr<IDispatch> root;
    hr = fields->GetFieldRoot(CBstr(u"RQ_REQ_REVIEWED"), link, &root);
    if (FAILED(hr)) return hr;
    if (!root) return E_FAIL;
    CComPtr<ICustomizationListNode> node;
    hr = root->QueryInterface(KxIidOf<ICustomizationListNode>(), reinterpret_cast<void**>(&node));
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationList> list;
    hr = node->get_List(&list);
    if (FAILED(hr)) return hr;
    if (!list) return E_FAIL;
    const CBstrFromResourceId notReviewed(kReqNotReviewedText);
    _variant_t wanted(notReviewed.GetString());
    CComPtr<ICustomizationListNode> found;
    hr = list->Find(wanted, &found);
    // Compared with S_OK instead of using FAILED, so a success code such as S_FALSE also stops
    // before the write and reaches the caller.
    if (hr != S_OK) return hr;
    return _put_Field(u"RQ_REQ_REVIEWED", wanted, item, link, false);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
