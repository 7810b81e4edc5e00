#include "kx/answer_secrets.h"

#include <string>
#include <vector>

#include "kx/log_redaction.h"

namespace {

// An answer ends with four items: performance text, detail, message and error code.
constexpr size_t kAnswerTrailerItems = 4;

bool IsTokenFunction(std::u16string_view function) {
  return function == u"CreateTarnAuthToken" || function == u"CreateGrendiToken" ||
         function == u"CreateLdapGrendiToken" || function == u"GetSessionToken";
}

// The out value that holds the session text; -1 when the function's answer has none.
int SessionTextItem(std::u16string_view function) {
  if (function == u"Login") return 2;
  if (function == u"DSApi_Connect") return 1;
  return -1;
}

bool NameIsIndex(std::u16string_view name, size_t index) {
  const std::string digits = std::to_string(index);
  return name == std::u16string(digits.begin(), digits.end());
}

// The top-level items of the answer that hold secrets.
std::vector<KxRecordItemSpan> SecretItems(std::u16string_view function, std::u16string_view answer) {
  const bool tokens = IsTokenFunction(function);
  const int sessionText = SessionTextItem(function);
  if (!tokens && sessionText < 0) return {};
  bool closed = false;
  const std::vector<KxRecordItemSpan> items = KxRecordItemSpans(answer, &closed);
  // In a complete answer the last four items are no out values (the error message stays
  // readable); in a cut one any item may be.
  const size_t outs = closed ? (items.size() > kAnswerTrailerItems ? items.size() - kAnswerTrailerItems : 0) : items.size();
  std::vector<KxRecordItemSpan> secrets;
  for (size_t i = 0; i < outs; ++i) {
    const bool secret = tokens || NameIsIndex(items[i].name, static_cast<size_t>(sessionText));
    if (secret && items[i].valueEnd > items[i].valueBegin) secrets.push_back(items[i]);
  }
  return secrets;
}

}  // namespace

bool KxAnswerHasSecretOuts(std::u16string_view function) {
  return IsTokenFunction(function) || SessionTextItem(function) >= 0;
}

std::u16string KxRedactAnswerOuts(std::u16string_view function, std::u16string_view answer) {
  const std::vector<KxRecordItemSpan> secrets = SecretItems(function, answer);
  if (secrets.empty()) return std::u16string(answer);
  std::u16string out;
  out.reserve(answer.size());
  size_t copied = 0;
  for (const KxRecordItemSpan& item : secrets) {
    out.append(answer.substr(copied, item.valueBegin - copied));
    out.append(KxMaskedRecordValue(answer.substr(item.valueBegin, item.valueEnd - item.valueBegin)));
    copied = item.valueEnd;
  }
  out.append(answer.substr(copied));
  return out;
}

void KxRegisterAnswerSecrets(std::u16string_view function, std::u16string_view answer) {
  for (const KxRecordItemSpan& item : SecretItems(function, answer)) {
    const std::u16string_view value = answer.substr(item.valueBegin, item.valueEnd - item.valueBegin);
    const std::u16string_view content = KxRecordValueContent(value);
    KxRegisterLogSecret(content);
    // A quoted value escapes quotes and backslashes; a failure message may quote it read.
    if (content.find(u'\\') != std::u16string_view::npos) {
      std::u16string plain;
      for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == u'\\' && i + 1 < content.size()) ++i;
        plain.push_back(content[i]);
      }
      KxRegisterLogSecret(plain);
    }
  }
}
