// CParamParser: the parameters written between an opening and a closing marker in one or two
// texts ("<<<name>>>" or "<<<type?name>>>"; "&lt;&lt;&lt;" and "&gt;&gt;&gt;" in HTML text), one
// item per parameter in order of first appearance, and the evaluation of a text with their values.
// Names are compared without case. The class holds no lock: its users serialise the calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kx/types.h"
#include "testplan/params/param_item.h"

namespace param_text {

// The text without white space at either end.
std::u16string Trim(const std::u16string& text);
// The text in lower case (the one-to-one Unicode mappings).
std::u16string Lower(std::u16string text);
bool EqualNoCase(const std::u16string& a, const std::u16string& b);
// Whether the text is HTML: it begins with "<HTML>" or ends with "</HTML>", without case.
bool IsHtml(const std::u16string& text);

}  // namespace param_text

class CParamParser {
 public:
  CParamParser() = default;
  CParamParser(const CParamParser&) = delete;
  CParamParser& operator=(const CParamParser&) = delete;
  virtual ~CParamParser() = default;

  // False for an unknown or deleted name; otherwise true, and value receives the item's value
  // unless the item is null (value is then left as it was).
  virtual bool GetValue(const std::u16string& name, std::u16string& value) const;
  // The value of a predefined name: none is computed, so always false.
  virtual bool GetPredefinedValue(const std::u16string& name, std::u16string& value) const;
  // "[Current Time]" and "[Current Day]", without case.
  virtual bool IsPredefined(const std::u16string& name) const;

  // Empties the items and stores the settings; a negative maximum length is no limit.
  void Initialize(LONG ownerType, LONG maxLength, std::u16string openingMarker, std::u16string closingMarker,
                  std::u16string separator, std::u16string defaultType);
  // Finds the parameters of both texts and adds them; unless unused ones are kept, the items no
  // longer found are removed (and ParametersRemoved is set). A non-empty owner prefix is put
  // before every name that is not predefined, joined by "~".
  void Parse(const std::u16string& text1, const std::u16string& text2, bool keepUnused,
             const std::u16string& ownerPrefix);
  // Puts the values in place of the parameters of text; true when every one was resolved.
  bool Evaluate(std::u16string& text, const std::u16string& ownerPrefix) const;

  ParamItem& AddParam(const std::u16string& name, const std::u16string& type);
  void SetValue(const std::u16string& name, const std::u16string& value);
  void Clear(const std::u16string& name);
  // The first item of that name (without case), or null.
  ParamItem* Find(const std::u16string& name) const;
  LONG Count() const { return static_cast<LONG>(items_.size()); }
  ParamItem& Item(size_t position) const { return *items_[position]; }

  LONG OwnerType() const { return ownerType_; }
  const std::u16string& DefaultType() const { return defaultType_; }
  bool ParametersRemoved() const { return parametersRemoved_; }
  void SetReplaceWholeMarkerGroup(bool replace) { replaceWholeMarkerGroup_ = replace; }

 protected:
  // Called after every change of the item set (an item added or removed).
  virtual void ItemsChanged() {}

 private:
  // The name and type of the piece between two markers, the piece trimmed and split at the
  // first separator.
  void SplitPiece(const std::u16string& piece, std::u16string& type, std::u16string& name) const;
  bool TooLong(const std::u16string& name) const;
  void ParseOne(const std::u16string& text, const std::u16string& ownerPrefix, std::vector<std::u16string>* seen);

  LONG ownerType_ = 94;
  LONG maxLength_ = -1;
  std::u16string openingMarker_ = u"<<<";
  std::u16string closingMarker_ = u">>>";
  std::u16string separator_ = u"?";
  std::u16string defaultType_ = u"Text";
  bool replaceWholeMarkerGroup_ = false;
  bool parametersRemoved_ = false;
  std::vector<std::unique_ptr<ParamItem>> items_;
};
