/*
 * Works on the parameters written between markers in a design step's description and expected
 * result. CheckParameterNames scans one text and puts each marked name to the entity's own field
 * check. ParameterChanges parses the old and the new pair of texts with separate parsers, compares
 * the parameters by name and writes the differences into one record. Neither keeps state between
 * calls.
 */
#include "testplan/design_step_text.h"

#include <vector>

#include "framework/kx_base_field.h"
#include "runtime/records/cfrec.h"
#include "testplan/params/param_parser.h"

namespace {

constexpr WCHAR kDesignStepHtmlOpening[] = u"&lt;&lt;&lt;";
constexpr WCHAR kDesignStepHtmlClosing[] = u"&gt;&gt;&gt;";

// Every occurrence of what replaced by with.
void ReplaceAllInStepName(std::u16string& text, const std::u16string& what, const std::u16string& with) {
  // The search resumes behind the inserted text, so the loop ends even if the replacement contains
  // the searched text.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The names of a pair of texts as a post reads them: owner type 94, no length limit, the owner
// prefix kept, parameters not found kept.
void ParseDesignStepTexts(CParamParser& parser, LONG testId, const std::u16string& description,
                          const std::u16string& expected) {
  parser.Initialize(94, -1, kDesignStepHtmlOpening, kDesignStepHtmlClosing, u"?", u"Text");
  parser.Parse(description, expected, true, std::u16string(CBstr(static_cast<int>(testId)).GetString()));
}

// The record of names numbered "NAME_0", "NAME_1", ...; empty when there is none.
std::u16string DesignStepNameRecord(const std::vector<std::u16string>& names) {
  if (names.empty()) return std::u16string();
  CFRec record;
  for (size_t index = 0; index < names.size(); ++index) {
    const std::u16string item = u"NAME_" + std::u16string(CBstr(static_cast<int>(index)).GetString());
    record.AddItem(item.c_str(), names[index].c_str());
  }
  return record.GetRecordString().GetString();
}

}  // namespace

namespace design_step_text {

HRESULT CheckParameterNames(CKxBaseField& entity, const std::u16string& text) {
  const std::u16string value = param_text::Trim(text);
  const bool html = param_text::IsHtml(value);
  // The markers follow the form of the whole text: in HTML text only the escaped markers are
  // looked for, in plain text only the raw ones.
  const std::u16string opening = html ? kDesignStepHtmlOpening : u"<<<";
  const std::u16string closing = html ? kDesignStepHtmlClosing : u">>>";
  size_t from = 0;
  for (;;) {
    const size_t open = value.find(opening, from);
    if (open == std::u16string::npos) return S_OK;
    const size_t close = value.find(closing, open + opening.size());
    if (close == std::u16string::npos) return S_OK;
    // In "a<<<p1>>>b" open is 1 and close is 6, so the name is the 2 characters from position 4,
    // "p1", and the scan goes on at 9. "<<<>>>" gives an empty name, which is checked as well.
    std::u16string name = value.substr(open + opening.size(), close - open - opening.size());
    ReplaceAllInStepName(name, u"&nbsp;", u" ");
    ReplaceAllInStepName(name, u"\r\n", u"");
    const HRESULT hr = entity.ValidateFieldValue(CBstr(u"TP_NAME"), CBstr(name.c_str(), static_cast<int>(name.size())));
    if (FAILED(hr)) return hr;
    from = close + closing.size();
  }
}

// With a and b before, and b with another type and c after, the record has TYPE b, DEL a and ADD
// c. IS_PARAM is left out, since both sides have parameters.
std::u16string ParameterChanges(LONG testId, const std::u16string& oldDescription,
                                const std::u16string& oldExpected, const std::u16string& newDescription,
                                const std::u16string& newExpected) {
  CParamParser before;
  CParamParser after;
  ParseDesignStepTexts(before, testId, oldDescription, oldExpected);
  ParseDesignStepTexts(after, testId, newDescription, newExpected);
  std::vector<std::u16string> retyped;
  std::vector<std::u16string> removed;
  std::vector<std::u16string> added;
  for (LONG index = 0; index < before.Count(); ++index) {
    const ParamItem& item = before.Item(static_cast<size_t>(index));
    // A parameter is matched by name alone, so a renamed one shows up as one removal and one
    // addition.
    const ParamItem* kept = after.Find(item.name);
    if (!kept) {
      removed.push_back(item.name);
    } else if (kept->type != item.type) {
      retyped.push_back(item.name);
    }
  }
  for (LONG index = 0; index < after.Count(); ++index) {
    const ParamItem& item = after.Item(static_cast<size_t>(index));
    if (!before.Find(item.name)) added.push_back(item.name);
  }
  CFRec record;
  bool any = false;
  // An empty list adds no item, and any tells at the end whether the record holds anything.
  const auto addRecord = [&](const WCHAR* name, const std::vector<std::u16string>& names) {
    if (names.empty()) return;
    record.AddItem(name, DesignStepNameRecord(names).c_str());
    any = true;
  };
  addRecord(u"TYPE", retyped);
  addRecord(u"DEL", removed);
  addRecord(u"ADD", added);
  // Only a step from none to some, or from some to none, is reported; going from two parameters to
  // one adds no IS_PARAM.
  if (before.Count() == 0 && after.Count() > 0) {
    record.AddItem(u"IS_PARAM", u"Y");
    any = true;
  } else if (after.Count() == 0 && before.Count() > 0) {
    record.AddItem(u"IS_PARAM", u"N");
    any = true;
  }
  return any ? std::u16string(record.GetRecordString().GetString()) : std::u16string();
}

}  // namespace design_step_text
