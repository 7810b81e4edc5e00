/*
 * Collects the parameters named between markers in a text and later writes their values back into
 * a text. Parse scans, adds or counts an item for each name through AddParam, and then drops the
 * items it did not meet; Evaluate repeats the scan and replaces what it can resolve. The two share
 * the marker members, which Parse sets from the kind of text it reads, so Evaluate expects text of
 * the kind parsed last. Items live behind pointers, so an item's address holds until that item is
 * removed.
 */
#include "testplan/params/param_parser.h"

#include <algorithm>

#include "kx/text.h"

namespace param_text {

std::u16string Trim(const std::u16string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && iswspace(text[first])) ++first;
  while (last > first && iswspace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Maps one character to one character, so the length never changes. EqualNoCase folds in the same
// way, which lets sorted lower-case names stand in for comparisons without case.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = KxCharLower(c);
  return text;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && KxCharLower(a[i]) != KxCharLower(b[i])) return false;
  }
  return true;
}

}  // namespace param_text

namespace {

constexpr char16_t kParamHtmlOpening[] = u"&lt;&lt;&lt;";
constexpr char16_t kParamHtmlClosing[] = u"&gt;&gt;&gt;";

bool ParamTextIsHtml(const std::u16string& text) {
  const std::u16string opening = u"<html>";
  const std::u16string closing = u"</html>";
  // Each size test must come first: for a text shorter than the tag, the subtraction for the
  // closing tag would wrap around and substr would throw.
  return (text.size() >= opening.size() && param_text::EqualNoCase(text.substr(0, opening.size()), opening)) ||
         (text.size() >= closing.size() &&
          param_text::EqualNoCase(text.substr(text.size() - closing.size()), closing));
}

}  // namespace

bool param_text::IsHtml(const std::u16string& text) { return ParamTextIsHtml(text); }

bool CParamParser::GetValue(const std::u16string& name, std::u16string& value) const {
  const ParamItem* item = Find(name);
  if (!item || item->deleted) return false;
  if (!item->isNull) value = item->value;
  return true;
}

bool CParamParser::GetPredefinedValue(const std::u16string&, std::u16string&) const { return false; }

bool CParamParser::IsPredefined(const std::u16string& name) const {
  return param_text::EqualNoCase(name, u"[Current Time]") || param_text::EqualNoCase(name, u"[Current Day]");
}

void CParamParser::Initialize(LONG ownerType, LONG maxLength, std::u16string openingMarker,
                              std::u16string closingMarker, std::u16string separator, std::u16string defaultType) {
  // Everything from an earlier use is reset, the whole-group replacement included, so
  // SetReplaceWholeMarkerGroup has to be called after Initialize.
  items_.clear();
  parametersRemoved_ = false;
  replaceWholeMarkerGroup_ = false;
  ownerType_ = ownerType;
  maxLength_ = maxLength;
  openingMarker_ = std::move(openingMarker);
  closingMarker_ = std::move(closingMarker);
  separator_ = std::move(separator);
  defaultType_ = std::move(defaultType);
  ItemsChanged();
}

void CParamParser::SplitPiece(const std::u16string& piece, std::u16string& type, std::u16string& name) const {
  const std::u16string trimmed = param_text::Trim(piece);
  // An empty separator would be found at position 0 of any piece, so it is treated as no
  // separator. With "?", " Text?user " gives type "Text" and name "user", and "a?b?c" gives type
  // "a" and name "b?c". The two parts are not trimmed again.
  const size_t separator = separator_.empty() ? std::u16string::npos : trimmed.find(separator_);
  if (separator == std::u16string::npos) {
    type.clear();
    name = trimmed;
  } else {
    type = trimmed.substr(0, separator);
    name = trimmed.substr(separator + separator_.size());
  }
}

bool CParamParser::TooLong(const std::u16string& name) const {
  // A name of exactly the maximum length passes. Both callers test the name as written, before an
  // owner prefix is added.
  return maxLength_ >= 0 && name.size() > static_cast<size_t>(maxLength_);
}

void CParamParser::ParseOne(const std::u16string& text, const std::u16string& ownerPrefix,
                            std::vector<std::u16string>* seen) {
  const size_t openingLength = openingMarker_.size();
  size_t opening = text.find(openingMarker_);
  while (opening != std::u16string::npos) {
    const size_t closing = text.find(closingMarker_, opening + openingLength);
    if (closing == std::u16string::npos) return;
    // The name is the one after the last opening marker before the closing marker.
    for (size_t further = text.find(openingMarker_, opening + openingLength);
         further != std::u16string::npos && further + openingLength <= closing;
         further = text.find(openingMarker_, further + openingLength)) {
      // In "<<<a<<<b>>>" the opening starts at 0 and the closing at 8. The marker at 4 ends at 7,
      // before the closing, so it becomes the opening and the name is "b".
      opening = further;
    }
    std::u16string type;
    std::u16string name;
    SplitPiece(text.substr(opening + openingLength, closing - opening - openingLength), type, name);
    // A rejected name is not recorded as seen either, so Parse removes an item of that name left
    // from before unless unused ones are kept.
    if (name.empty() || TooLong(name)) {
      opening = text.find(openingMarker_, opening + openingLength);
      continue;
    }
    if (!ownerPrefix.empty() && !IsPredefined(name)) name = ownerPrefix + u"~" + name;
    // Recorded after the prefix is added, because Parse compares these entries with the full item
    // names.
    if (seen) seen->push_back(param_text::Lower(name));
    AddParam(name, type);
    opening = text.find(openingMarker_, closing + closingMarker_.size());
  }
}

void CParamParser::Parse(const std::u16string& text1, const std::u16string& text2, bool keepUnused,
                         const std::u16string& ownerPrefix) {
  std::vector<std::u16string> seen;
  for (const std::u16string* source : {&text1, &text2}) {
    // An empty text is skipped before the markers are chosen, so it leaves those of the other text
    // in place.
    if (source->empty()) continue;
    const std::u16string text = param_text::Trim(*source);
    const bool html = ParamTextIsHtml(text);
    // Chosen for each text in turn, replacing the markers given to Initialize; those of the last
    // text that is not empty remain for Evaluate.
    openingMarker_ = html ? kParamHtmlOpening : u"<<<";
    closingMarker_ = html ? kParamHtmlClosing : u">>>";
    ParseOne(text, ownerPrefix, keepUnused ? nullptr : &seen);
  }
  if (keepUnused) return;
  // The binary search below needs sorted names. Duplicates do no harm.
  std::sort(seen.begin(), seen.end());
  const auto unseen = [&](const std::unique_ptr<ParamItem>& item) {
    return !std::binary_search(seen.begin(), seen.end(), param_text::Lower(item->name));
  };
  const auto removed = std::remove_if(items_.begin(), items_.end(), unseen);
  if (removed == items_.end()) return;
  items_.erase(removed, items_.end());
  // Stays set through later parses, even ones that remove nothing, until Initialize resets it.
  parametersRemoved_ = true;
  ItemsChanged();
}

bool CParamParser::Evaluate(std::u16string& text, const std::u16string& ownerPrefix) const {
  bool allResolved = true;
  if (openingMarker_.empty() || closingMarker_.empty()) return allResolved;  // no parameter can be written
  const size_t openingLength = openingMarker_.size();
  const size_t closingLength = closingMarker_.size();
  size_t opening = text.find(openingMarker_);
  while (opening != std::u16string::npos) {
    const size_t closing = text.find(closingMarker_, opening + openingLength);
    if (closing == std::u16string::npos) break;
    std::u16string type;
    std::u16string name;
    SplitPiece(text.substr(opening + openingLength, closing - opening - openingLength), type, name);
    // An overlong name is passed over as ordinary text and does not make the result false.
    if (TooLong(name)) {
      opening = text.find(openingMarker_, opening + openingLength);
      continue;
    }
    const std::u16string lookup = ownerPrefix.empty() || IsPredefined(name) ? name : ownerPrefix + u"~" + name;
    std::u16string value;
    // A null item counts as resolved: GetValue returns true and leaves the value empty, so its
    // marker group is replaced by nothing.
    if (!GetValue(lookup, value) && !GetPredefinedValue(lookup, value)) {
      // An unresolved parameter stays in the text as written, and the scan goes on behind its
      // closing marker.
      allResolved = false;
      opening = text.find(openingMarker_, closing + closingLength);
      continue;
    }
    const size_t groupEnd = closing + closingLength;
    // For "<<<a>>>" with value "7" the group ends at 7. Replacing it whole gives "7"; otherwise
    // the five characters from position 1 are replaced, which gives "<7>".
    if (replaceWholeMarkerGroup_) {
      text.replace(opening, groupEnd - opening, value);
    } else {
      // The first character of the opening marker and the last of the closing marker stay.
      text.replace(opening + 1, groupEnd - 1 - (opening + 1), value);
    }
    // The search resumes past the inserted value's own markers, so a value that contains "<<<a>>>"
    // is not evaluated in turn and cannot loop forever.
    opening = text.find(openingMarker_, opening + value.size());
  }
  return allResolved;
}

ParamItem* CParamParser::Find(const std::u16string& name) const {
  for (const auto& item : items_) {
    if (param_text::EqualNoCase(item->name, name)) return item.get();
  }
  return nullptr;
}

ParamItem& CParamParser::AddParam(const std::u16string& name, const std::u16string& type) {
  if (ParamItem* item = Find(name)) {
    // A deleted item is revived in place with a fresh count. It never left the list, so
    // ItemsChanged is not needed.
    if (item->deleted) {
      item->deleted = false;
      item->referenceCount = 1;
      item->modified = true;
    } else {
      ++item->referenceCount;
    }
    // The first type that is not empty wins; a later, different type for the same name is ignored.
    if (item->type.empty() && !type.empty()) {
      item->type = type;
      item->modified = true;
    }
    return *item;
  }
  // A new item starts null and modified, so a caller that loads stored values has to reset the
  // mark itself.
  items_.push_back(std::make_unique<ParamItem>(name, type));
  ItemsChanged();
  return *items_.back();
}

void CParamParser::SetValue(const std::u16string& name, const std::u16string& value) {
  ParamItem* item = Find(name);
  // An unknown name is added, so values can be set before any text is parsed. A later Parse that
  // does not keep unused items drops it again unless the text names it.
  if (!item) item = &AddParam(name, u"");
  if (item->deleted) {
    item->deleted = false;
    item->referenceCount = 1;
  }
  item->isNull = false;
  if (!param_text::EqualNoCase(item->value, value)) {
    item->value = value;
    item->modified = true;
  }
}

void CParamParser::Clear(const std::u16string& name) {
  ParamItem* item = Find(name);
  if (!item || item->deleted) return;
  item->isNull = true;
  // Emptying the text as well lets SetValue see a change when the former value is set again, and
  // so mark the item modified.
  item->value.clear();
  item->modified = true;
}
