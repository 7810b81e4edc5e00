/*
 * Wraps calls on the object model so that a failed HRESULT leaves as EOleException. Both
 * CheckComCall forms return at once on success; the one given an object passes through
 * RaiseComError to pick up the error information, the other builds its text from the member name.
 * The list helpers rest on these checks and on QueryOrRaise.
 */
#include "users/com_reads.h"

#include "customization_sections.h"
#include "customization_users.h"
#include "framework_seams.h"
#include "kx/com/comvariant.h"
#include "kx/comerror.h"
#include "kx/format.h"
#include "text/exceptions.h"

namespace {

std::u16string FailedText(std::u16string_view member, HRESULT result) {
  return std::u16string(member) + KxFormat(u" failed: 0x%08X", uint32_t(result));
}

std::u16string Text(const _bstr_t& text) {
  // An empty _bstr_t can hold a null pointer, so it is never read.
  return text.length() ? std::u16string(static_cast<const char16_t*>(text), text.length()) : std::u16string();
}

}  // namespace

void CheckComCall(HRESULT result, std::u16string_view member) {
  if (SUCCEEDED(result)) return;
  throw EOleException(FailedText(member, result), result, u"", u"");
}

void CheckComCall(HRESULT result, std::u16string_view member, IUnknown* object, REFIID iid) {
  if (SUCCEEDED(result)) return;
  try {
    _com_issue_errorex(result, object, iid);
  } catch (const _com_error& error) {
    RaiseComError(error, member);
  }
}

void RaiseComError(const _com_error& error, std::u16string_view member) {
  std::u16string message = Text(error.Description());
  if (message.empty()) message = FailedText(member, error.Error());
  throw EOleException(message, error.Error(), Text(error.Source()), Text(error.HelpFile()));
}

void RaiseNotTheObject(std::u16string_view what) {
  throw EOleException(std::u16string(what) + u" is not the object expected", E_NOINTERFACE, u"", u"");
}

LONG ListCount(IList& list) {
  LONG count = 0;
  CheckComCall(list.get_Count(&count), u"IList.Count");
  return count;
}

template <class I>
CComPtr<I> ListItemAs(IList& list, LONG index) {
  CComVariant item;
  CheckComCall(list.get_Item(index, &item), u"IList.Item");
  // A variant of another type becomes null, which QueryOrRaise reports as the wrong object. The
  // pointer is borrowed: the variant holds the reference until the query is done.
  IUnknown* unknown = item.vt == VT_DISPATCH ? static_cast<IUnknown*>(item.pdispVal)
                      : item.vt == VT_UNKNOWN ? item.punkVal
                                              : nullptr;
  return QueryOrRaise<I>(unknown, KxFormat(u"The list's item %d", index));
}

// The template's body is in this file, so each interface used elsewhere needs its instantiation
// here to link.
template CComPtr<ICustomizationUser> ListItemAs<ICustomizationUser>(IList&, LONG);
template CComPtr<ICustomizationUsersGroup> ListItemAs<ICustomizationUsersGroup>(IList&, LONG);
