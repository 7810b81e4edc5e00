/*
 * Reads and writes earlier mail recipients as one text value in the connection's common settings.
 * Both directions open the category before touching the value; loading splits the comma text into
 * entries, saving joins them and replaces the value. Exceptions stop at these two functions, so a
 * caller gets no sign of a failure.
 */
#include "users/mailed_users.h"

#include "connection_common_settings.h"
#include "connection_object.h"
#include "kx/com/combstr.h"
#include "text/comma_text.h"
#include "text/exceptions.h"
#include "users/com_reads.h"

namespace {

constexpr std::u16string_view kSeparator = u"??";

// Without blanks and control characters at either end.
std::u16string Trim(std::u16string_view text) {
  // Text of blanks alone gives an empty string, since the loops stop where the two ends meet.
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return std::u16string(text.substr(first, last - first));
}

CComPtr<ISettings> OpenMailedUsers(IKxConnection& connection) {
  CComPtr<IDispatch> dispatch;
  CheckComCall(connection.get_CommonSettings(&dispatch), u"CommonSettings");
  CComPtr<ISettings> settings = QueryOrRaise<ISettings>(dispatch, u"The connection's CommonSettings");
  CheckComCall(settings->Open(CComBSTR(kMailedUsersSetting)), u"ISettings.Open");
  return settings;
}

}  // namespace

TMailedUser MailedUserFromText(std::u16string_view text) {
  const size_t separator = text.find(kSeparator);
  if (separator == std::u16string_view::npos) return {Trim(text), u""};
  return {Trim(text.substr(0, separator)), Trim(text.substr(separator + kSeparator.size()))};
}

void LoadMailedUsers(TMailUsersList& list, IKxConnection& connection) {
  try {
    CComPtr<ISettings> settings = OpenMailedUsers(connection);
    CComBSTR value;
    CheckComCall(settings->get_Value(CComBSTR(kMailedUsersSetting), &value), u"ISettings.Value");
    if (value.IsEmpty()) return;
    // Appends without looking for duplicates, so loading twice into one list doubles its entries.
    for (const std::u16string& entry : SplitCommaText(value.View())) list.push_back(MailedUserFromText(entry));
  } catch (...) {
    // The list keeps what it had.
  }
}

void SaveMailedUsers(const TMailUsersList& list, IKxConnection& connection) {
  try {
    CComPtr<ISettings> settings = OpenMailedUsers(connection);
    // The value stored earlier therefore survives the saving of an empty list.
    if (list.empty()) return;
    StringList entries;
    for (const TMailedUser& user : list) entries.push_back(user.name + std::u16string(kSeparator) + user.address);
    CheckComCall(settings->put_Value(CComBSTR(kMailedUsersSetting), CComBSTR(JoinCommaText(entries))),
                 u"ISettings.Value");
  } catch (...) {
    // The stored value stays as it was.
  }
}
