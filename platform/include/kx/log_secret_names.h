// The one list of record item names whose values no log shows: the transport's log and the object
// model's log both ask it, so a name added here is masked in every log at once.
#pragma once

#include <span>
#include <string_view>

struct KxLogSecretName {
  std::u16string_view text;  // upper case
  bool anywhere;             // true: any name holding the text (PASSWORD, US_PASSWORD, ProxyAuthPswrd)
};

// Every entry, in no particular order.
std::span<const KxLogSecretName> KxLogSecretNames();

// True for an item name whose value never reaches a log (compared ignoring case).
bool KxIsLogSecretName(std::u16string_view name);
