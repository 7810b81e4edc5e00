// CAttachmentFactory: AddItem with a path or an array, which creates the attachment on the server
// at once and uploads its file. A row whose file is not uploaded is deleted again.
#include <string_view>

#include "connection/event_refusal.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "defects/attachments/attachment_factory.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "kx/com/combstr.h"
#include "kx/safearray.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Flags 1 and 4 both upload the file and both reach the server as MODE 1. They differ in the last
// argument of the storage's Save.
constexpr LONG kCopyNow = 1;         // KxATT_COPY
constexpr LONG kCopyInBackground = 4;  // KxATT_COPY_ASINCHRONE
constexpr LONG kLinkOnly = 3;        // KxATT_LINK
constexpr UINT kServerCreateFailedText = 218;  // "Server failed to create requested object"
constexpr UINT kCreateNewFailedText = 216;     // "Failed to create new %s object."
constexpr UINT kArrayElementsText = 228;       // "Wrong number of array elements."

// What AddItem was given: the path or address, the attachment flag, the description, the subtype.
struct ImmediateAttachment {
  CBstr path;
  LONG flag = kLinkOnly;
  CBstr description;
  LONG subtype = 0;
};

const VARIANT& GivenItemData(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// Automation passes an omitted argument as VT_ERROR, so {path, omitted, "note"} keeps flag 3 and
// takes the description. VT_NULL does not count as omitted: its conversion fails and the item is
// refused.
bool IsOmittedElement(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_ERROR; }

HRESULT ElementText(const VARIANT& value, CBstr& text) {
  _variant_t converted;
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
  if (FAILED(hr)) return E_INVALIDARG;
  text = KxBstrText(converted.bstrVal);
  return S_OK;
}

HRESULT ElementNumber(const VARIANT& value, LONG& number) {
  // Conversion accepts more than numbers, so the text "4" is read as flag 4. A value that does not
  // fit a LONG fails like any other unusable one, with E_INVALIDARG.
  _variant_t converted;
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (FAILED(hr)) return E_INVALIDARG;
  number = converted.lVal;
  return S_OK;
}

CBstr TrimmedText(const CBstr& text) {
  const std::u16string_view view(text.GetString(), static_cast<size_t>(text.GetLength()));
  const size_t first = view.find_first_not_of(u" \t\r\n");
  // An all-blank text must leave here, since the length below needs both positions. For two
  // spaces, "C:\a b.txt" and a line feed, they are 2 and 11, so 10 characters are kept, the inner
  // space among them.
  if (first == std::u16string_view::npos) return CBstr();
  const size_t last = view.find_last_not_of(u" \t\r\n");
  return CBstr(view.data() + first, static_cast<int>(last - first + 1));
}

}  // namespace

HRESULT CAttachmentFactory::ReadImmediateItem(const VARIANT& itemData, CBstr& path, LONG& flag, CBstr& description,
                                              LONG& subtype) {
  const VARIANT& given = GivenItemData(itemData);
  ImmediateAttachment read;
  if (given.vt == VT_BSTR) {
    read.path = KxBstrText(given.bstrVal);
  } else if ((given.vt & ~VT_BYREF) == (VT_ARRAY | VT_VARIANT)) {
    // An array by reference is held one pointer further away, and a null at either level is
    // refused below.
    SAFEARRAY* array = (given.vt & VT_BYREF) ? (given.pparray ? *given.pparray : nullptr) : given.parray;
    LONG lower = 0;
    LONG upper = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
      return E_INVALIDARG;
    // The lower bound need not be 0: bounds 1 and 3 give a count of 3, and the elements are read
    // at 1, 2 and 3.
    const LONG count = upper - lower + 1;
    // This check must come before the copying, because the local array has room for four elements.
    if (count > 4) return MakeKxErrorId(KxOLE_INVALID_PARAM_NUM, kArrayElementsText);
    if (count < 1) return E_INVALIDARG;
    _variant_t elements[4];
    for (LONG index = 0; index < count; ++index) {
      LONG at = lower + index;
      // Each element is copied out, and the _variant_t array frees the copies on every return.
      const HRESULT hr = SafeArrayGetElement(array, &at, &elements[index]);
      if (FAILED(hr)) return hr;
    }
    // The path has no default. An empty first element converts to an empty text and is refused
    // after trimming. The running result stops the later conversions at the first failure.
    HRESULT hr = ElementText(elements[0], read.path);
    if (SUCCEEDED(hr) && count > 1 && !IsOmittedElement(elements[1])) hr = ElementNumber(elements[1], read.flag);
    if (SUCCEEDED(hr) && count > 2 && !IsOmittedElement(elements[2])) hr = ElementText(elements[2], read.description);
    if (SUCCEEDED(hr) && count > 3 && !IsOmittedElement(elements[3])) hr = ElementNumber(elements[3], read.subtype);
    if (FAILED(hr)) return hr;
  } else {
    return E_INVALIDARG;
  }
  read.path = TrimmedText(read.path);
  if (read.path.IsEmpty()) return E_INVALIDARG;
  if (read.flag != kCopyNow && read.flag != kCopyInBackground && read.flag != kLinkOnly) return E_INVALIDARG;
  // The caller's variables are written after the last check, so a refused item leaves them
  // untouched.
  path = read.path;
  flag = read.flag;
  description = read.description;
  subtype = read.subtype;
  return S_OK;
}

HRESULT CAttachmentFactory::NotifyAttachmentAdded(LONG subtype) {
  LONG event = 0;
  CBstr text;
  // A subtype that has no event of its own is no failure; the owner is simply not told.
  if (!Global::AttachmentAddedEvent(subtype, event, text)) return S_OK;
  const LONG answer = NotifyOwner(&event, text);
  // A negative answer is handed back as a failed HRESULT, which CreateOnServer returns to its
  // caller.
  return answer < 0 ? static_cast<HRESULT>(answer) : S_OK;
}

HRESULT CAttachmentFactory::RemoveCreatedRow(LONG id) {
  // The deletion may set error information of its own. This object must live across it, so that
  // the caller still sees why the upload failed.
  CKeptThreadErrorInfo keep;
  CBstr deleted;
  CBstr record;
  return DeleteItems(CBstr(static_cast<int>(id)), deleted, record);
}

HRESULT CAttachmentFactory::CreateOnServer(const VARIANT& itemData, IDispatch** item) {
  const CComBSTR table(TableName().GetString());
  // Listeners are asked before the item data is read, so they receive it exactly as given, and
  // their refusal takes precedence over an invalid argument.
  if (Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
    return Global::EventRefusalError(GetObjectCLSID(), KxIidOf<IBaseFactory>());
  CBstr path;
  LONG flag = kLinkOnly;
  CBstr description;
  LONG subtype = 0;
  HRESULT hr = ReadImmediateItem(itemData, path, flag, description, subtype);
  if (FAILED(hr)) return hr;
  const bool upload = flag != kLinkOnly;
  // The check runs before the server creates a row, so a failure here leaves nothing to delete.
  hr = Global::CheckAttachmentUploadSize(path, Link(), GetObjectCLSID());
  if (FAILED(hr)) return hr;
  CBstr ownerTable;
  CBstr ownerKey;
  {
    LockGuard guard(*this);
    ownerTable = ownerTable_;
    ownerKey = ownerKey_;
  }
  CFRec request;
  // An upload sends the bare file name, "plan.txt" for "C:\docs\plan.txt", while a link sends its
  // full path or address.
  request.AddItem(u"NAME", upload ? GetFileNameFromPath(path).GetString() : path.GetString());
  request.AddLong(u"MODE", upload ? 1 : kLinkOnly);
  request.AddItem(u"TABLE", ownerTable.GetString());
  request.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey));
  request.AddItem(u"DESC", description.GetString());
  request.AddLong(u"SUBTYPE", subtype);
  CComBSTR answerText;
  Global::ServerCalls(Link()).CreateAttachment(KxComBstr(request.GetRecordString()), &answerText);
  CFRec answer(KxBstrText(answerText));
  // A reply that cannot be read gives 0 and ends in the same error as an ID of 0 or -1. No row id
  // is known then, so no deletion is attempted.
  const LONG id = answer.ReadRecord() == 1 ? answer.GetLongValue(u"ID") : 0;
  if (id == -1 || id == 0) return MakeKxErrorId(ITEM_E_NO_ADD, kServerCreateFailedText);
  if (upload) {
    const WCHAR* newNameText = answer.GetValue(u"NEW_NAME");
    const CBstr newName(newNameText ? newNameText : u"");
    const WCHAR* vcPath = answer.GetValue(u"VC_PATH");
    // The server names the file on its side only.
    if (!Global::IsPlainAttachmentFileName(newName)) {
      // From here until the upload has succeeded a row exists without its file, so each failure
      // has to delete it. The result of the deletion is ignored in favour of the original error.
      RemoveCreatedRow(id);
      return MakeFormatKxErrorId(ITEM_E_NO_ADD, kCreateNewFailedText, CBstr(u"attachment"), CBstr());
    }
    hr = EnsureFactoryStorage(true, CBstr(vcPath ? vcPath : u""));
    CComPtr<IExtendedStorage> storage = Storage();
    // A success without a storage is turned into a failure, which guards the calls below and leads
    // to the row's deletion.
    if (SUCCEEDED(hr) && !storage) hr = E_POINTER;
    // The list given to Save names the file without its folder, so the client path has to be set
    // first.
    if (SUCCEEDED(hr)) hr = storage->put_ClientPath(KxComBstr(Global::AttachmentFolderOf(path)));
    if (SUCCEEDED(hr)) {
      // The list pairs the local file name with the name the server chose.
      hr = storage->Save(KxComBstr(Global::AttachmentFileList(GetFileNameFromPath(path), newName)),
                         flag == kCopyNow ? VARIANT_TRUE : VARIANT_FALSE);
      hr = Global::AttachmentUploadResult(hr, path, GetObjectCLSID());
    }
    if (FAILED(hr)) {
      RemoveCreatedRow(id);
      return hr;
    }
  }
  // Links come straight here, since they need neither a storage nor an upload.
  hr = NotifyAttachmentAdded(subtype);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> made;
  // The attachment is fetched by its new id, so the caller gets an object for the stored row
  // rather than one built from the item data.
  hr = get_Item(_variant_t(static_cast<LONG>(id)), &made);
  if (FAILED(hr)) return hr;
  VARIANT added;
  // The VARIANT borrows the reference that the smart pointer holds and must not be cleared. The
  // pointer gives that reference to the caller after the event has returned.
  added.vt = VT_DISPATCH;
  added.pdispVal = made;
  Link().Fire_OnAddItem(table, added);
  *item = made.Detach();
  return S_OK;
}
