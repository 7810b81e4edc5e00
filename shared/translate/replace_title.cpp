/*
 * Swaps registered titles in a text for their replacements. Replace walks the index-paired lists
 * under the lock, decides with HoldsTitleAsWord whether a pair applies, and lets ReplaceWords
 * rebuild the result. The decisions read the incoming text while the changes gather in the result,
 * so pairs apply in the order they were added.
 */
#include "translate/replace_title.h"

namespace {

bool EndsWord(std::u16string_view text, size_t end) {
  if (end == text.size()) return true;
  const char16_t next = text[end];
  // For a title "Abc", the texts "Abc7" and "Abc." count, "Abcd" and "Abc_" do not.
  return next == u'\t' || next == u'\n' || next == u'\r' || (next >= 32 && next <= 64);
}

// The first occurrence of `title` at or after `from` that counts as a word, or npos. Each
// occurrence is tested in turn while the text is rebuilt.
size_t FindWord(std::u16string_view text, std::u16string_view title, size_t from) {
  const size_t at = text.find(title, from);
  if (at == std::u16string_view::npos || !EndsWord(text, at + title.size())) return std::u16string_view::npos;
  return at;
}

std::u16string ReplaceWords(std::u16string_view text, std::u16string_view title, std::u16string_view replacement) {
  std::u16string result;
  size_t from = 0;
  for (;;) {
    const size_t at = FindWord(text, title, from);
    if (at == std::u16string_view::npos) break;
    result.append(text.substr(from, at - from));
    result.append(replacement);
    // The search goes on behind the title in the source text, so a replacement that itself
    // contains the title is not replaced again.
    from = at + title.size();
  }
  result.append(text.substr(from));
  return result;
}

}  // namespace

bool HoldsTitleAsWord(std::u16string_view text, std::u16string_view title) {
  // An empty title must be refused here: it matches without moving the search position on, and
  // ReplaceWords could loop forever.
  return !title.empty() && FindWord(text, title, 0) != std::u16string_view::npos;
}

void TKxReplaceTitleObject::AddPair(std::u16string_view title, std::u16string_view replacement) {
  std::lock_guard guard(lock_);
  titles_.emplace_back(title);
  replacements_.emplace_back(replacement);
}

void TKxReplaceTitleObject::Clear() {
  std::lock_guard guard(lock_);
  titles_.clear();
  replacements_.clear();
}

bool TKxReplaceTitleObject::Empty() const {
  std::lock_guard guard(lock_);
  return titles_.empty();
}

std::u16string TKxReplaceTitleObject::Replace(std::u16string_view text) const {
  std::lock_guard guard(lock_);
  std::u16string result(text);
  if (titles_.empty() || text.empty()) return result;
  const size_t count = replacements_.size();
  for (size_t i = 0; i < count; ++i) {
    if (HoldsTitleAsWord(text, replacements_[i])) continue;
    // Index 2 pairs with 3 and 3 with 2; a last entry without a partner fails the range test
    // below.
    const size_t partner = i % 2 == 1 ? i - 1 : i + 1;
    if (partner < count && HoldsTitleAsWord(text, replacements_[partner])) continue;
    if (HoldsTitleAsWord(text, titles_[i])) result = ReplaceWords(result, titles_[i], replacements_[i]);
  }
  return result;
}

TKxReplaceTitleObject& TitleReplacer() {
  // Never deleted, so it stays usable while static objects are destroyed.
  static auto* replacer = new TKxReplaceTitleObject;
  return *replacer;
}
