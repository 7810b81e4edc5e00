// The risk-based testing section's texts: the load of a section text, the changes text, the
// validation before a commit and the internal face the root and the requirements use.
#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "customization/rbt_section.h"
#include "customization/rbt_records.h"
#include "kx/comerror.h"
#include "kx/format.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kEmptyParameterText = 236;
constexpr UINT kAnswerlessText = 471;
constexpr UINT kDuplicatesText = 472;
constexpr UINT kKindNames[] = {630, 631, 632};  // by risk kind - 1

// The list items of the three kinds, by risk kind - 1.
constexpr const WCHAR* kQuestionLists[] = {u"RBT_BI_QUESTIONS_LIST", u"RBT_FP_QUESTIONS_LIST", u"RBT_FC_QUESTIONS_LIST"};
// The threshold records, by risk kind - 1, with their levels 1 to 3.
struct ThresholdRecord {
  const WCHAR* name;
  const WCHAR* levels[3];
};
// The first name of each row is level 1, so the value of "RBT_BI_A" lands in thresholds[0][0].
// Loading and writing share this table, which keeps both on the same key words.
constexpr ThresholdRecord kThresholds[] = {
    {u"RBT_BI_LOW_THRESHOLD", {u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C"}},
    {u"RBT_FP_LOW_THRESHOLD", {u"RBT_FP_HIGH", u"RBT_FP_MEDIUM", u"RBT_FP_LOW"}},
    {u"RBT_FC_LOW_THRESHOLD", {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"}},
};

// Runs a step of the section contract: the settings' own failures keep their code and text.
template <class Body>
HRESULT RBTSectionStep(Body&& body) noexcept {
  // A code the body returns passes through untouched; only exceptions are turned into codes here.
  // The function is noexcept, so the last handler has to catch whatever the first two do not.
  try {
    return body();
  } catch (const CGenException& error) {
    return Global::MakeKxError(error.Code(), error.Message().GetString(), GUID_NULL, GUID_NULL);
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  } catch (...) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
  }
}

// Turns a null item value into an empty string, so a missing item can be passed on as text.
std::u16string Text(const WCHAR* text) { return text ? text : u""; }

}  // namespace

// Everything is parsed into fresh settings and published at the end, so a throw on the way leaves
// the current settings in use.
HRESULT CCustomizationRBT::ParseSectionText(const WCHAR* text) {
  return RBTSectionStep([&]() -> HRESULT {
    CFRec outer(text ? text : u"");
    if (outer.ReadRecord() != 1) {
      throw CGenException(KxOLE_UNEXPECTED, CBstrFromResourceId(kEmptyParameterText).GetString());
    }
    CFRec data, setup, policy, mapping, thresholds, units;
    Global::OpenRequiredRecord(outer, u"DATA", data);
    Global::OpenRequiredRecord(data, u"RBT_SETUP", setup);
    // The policy and mapping records are opened only to make sure they are present. Their FromText
    // calls below read the same items again from the setup record.
    Global::OpenRequiredRecord(setup, u"RBT_POLICY_DATA", policy);
    Global::OpenRequiredRecord(setup, u"RBT_RISK_MAPPING_DATA", mapping);
    Global::OpenRequiredRecord(setup, u"RBT_THRESH_DATA", thresholds);
    Global::OpenRequiredRecord(setup, u"RBT_DISPLAY_TIMEUNITS_DATA", units);

    auto next = std::make_shared<RBTSettings>();
    next->policy.FromText(setup.GetValue(u"RBT_POLICY_DATA"));
    next->mapping.FromText(setup.GetValue(u"RBT_RISK_MAPPING_DATA"));
    // Failure Probability, Business Criticality, Functional Complexity: the order of the text.
    for (size_t kind : {size_t{1}, size_t{0}, size_t{2}}) {
      CFRec levels;
      Global::OpenRequiredRecord(thresholds, kThresholds[kind].name, levels);
      for (size_t level = 0; level < 3; ++level)
        next->thresholds[kind][level] = Global::RBTNumber(levels.GetValue(kThresholds[kind].levels[level]));
    }
    next->timeUnits = Text(units.GetValue(u"RBT_DISPLAY_TIMEUNITS_KIND")).c_str();

    CFRec questions;
    Global::OpenRequiredRecord(data, u"RBT_Q_AND_A", questions);
    for (size_t kind = 0; kind < 3; ++kind) {
      // Unlike the threshold records, a question list is not required: a missing one reads as
      // empty text and leaves that kind without questions.
      CFRec list(Text(questions.GetValue(kQuestionLists[kind])).c_str());
      while (list.ReadRecord() == 1) {
        QuestionPtr question = MakeQuestion();
        question->LoadFromRecord(list);
        // The id is known only after LoadFromRecord, so the question is filled before it becomes a
        // map entry.
        next->questions[kind].emplace(question->Id(), question);  // a second of one id is dropped
      }
    }
    Publish(std::move(next), CBstr(Text(outer.GetValue(u"DIGEST")).c_str()));
    // Cleared only after the publish: a load that fails earlier keeps the mark, and with it the
    // changes still waiting to be sent.
    mark_->Set(false);
    return S_OK;
  });
}

CBstr CCustomizationRBT::ChangesText() {
  // Empty text stands for "not changed"; the BSTR overload of GetChangesText turns it into a null
  // string.
  if (!mark_->IsSet()) return CBstr();
  // One snapshot is held for the whole text, so a put that publishes new settings meanwhile cannot
  // mix its thresholds with the older policy.
  const std::shared_ptr<const RBTSettings> settings = Current();
  CFRec thresholds;
  // The written order, Failure Probability, Functional Complexity, Business Criticality, differs
  // from the order of the load. The load finds these records by name, so it does not depend on it.
  for (size_t kind : {size_t{1}, size_t{2}, size_t{0}}) {
    CFRec levels;
    for (size_t level = 0; level < 3; ++level) levels.AddLong(kThresholds[kind].levels[level], settings->thresholds[kind][level]);
    thresholds.AddItem(kThresholds[kind].name, levels.GetRecordString().GetString());
  }
  CFRec units;
  units.AddItem(u"RBT_DISPLAY_TIMEUNITS_KIND", settings->timeUnits.GetString());
  CFRec setup;
  // ToText throws while a matrix cell holds no testing level 1 to 4, so no changes text is
  // produced at all in that case.
  setup.AddItem(u"RBT_POLICY_DATA", settings->policy.ToText().GetString());
  setup.AddItem(u"RBT_RISK_MAPPING_DATA", settings->mapping.ToText().GetString());
  setup.AddItem(u"RBT_THRESH_DATA", thresholds.GetRecordString().GetString());
  setup.AddItem(u"RBT_DISPLAY_TIMEUNITS_DATA", units.GetRecordString().GetString());

  CFRec lists;
  for (size_t kind : {size_t{1}, size_t{2}, size_t{0}}) {
    CBstr text;
    // The map yields ascending ids, and the records are joined back to back. A kind without
    // questions still gets its list item, with empty text.
    for (const auto& [id, question] : settings->questions[kind]) text += question->ChangesRecord();
    lists.AddItem(kQuestionLists[kind], text.GetString());
  }
  CFRec record;
  record.AddItem(u"RBT_SETUP", setup.GetRecordString().GetString());
  record.AddItem(u"RBT_Q_AND_A", lists.GetRecordString().GetString());
  return record.GetRecordString();
}

HRESULT CCustomizationRBT::GetChangesText(CBstr& changes) {
  return RBTSectionStep([&]() -> HRESULT {
    // Assigned only once the whole text is built, so a throw leaves the caller's string as it was.
    changes = ChangesText();
    return S_OK;
  });
}

HRESULT CCustomizationRBT::IsSectionChanged(bool& changed) {
  changed = mark_->IsSet();
  return S_OK;
}

HRESULT CCustomizationRBT::GetChangesText(BSTR* text) {
  return KxMethod(this, "GetChangesText", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    // The out value is already null here, so a throw while building the text hands the caller no
    // string.
    const CBstr changes = ChangesText();
    if (!changes.IsEmpty()) *text = changes.AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomizationRBT::LoadSection(VARIANT text) {
  return KxMethod(this, "LoadSection", [&]() -> HRESULT {
    if (text.vt != VT_BSTR) return E_INVALIDARG;
    if (!text.bstrVal || !*text.bstrVal) return S_FALSE;
    // ParseSectionText converts its own exceptions, so its code and error text are what the caller
    // gets.
    return ParseSectionText(text.bstrVal);
  });
}

HRESULT CCustomizationRBT::SetUpdated(VARIANT_BOOL updated) {
  return KxMethod(this, "SetUpdated", [&]() -> HRESULT {
    // Only VARIANT_TRUE (-1) sets the mark; any other value, 1 included, clears it.
    mark_->Set(updated == VARIANT_TRUE);
    return S_OK;
  });
}

HRESULT CCustomizationRBT::ValidateForCommit(VARIANT_BOOL* valid) {
  return KxMethod(this, "ValidateForCommit", [&]() -> HRESULT {
    if (!valid) return E_POINTER;
    *valid = VARIANT_FALSE;
    const std::shared_ptr<const RBTSettings> settings = Current();
    // Failure Probability, Business Criticality, Functional Complexity; the message names the
    // kind of the list being walked, as an id may stand in two lists.
    const size_t order[] = {1, 0, 2};
    // Builds the message from the kind's name and the question's text, and returns the failure
    // that ends the validation.
    const auto fail = [&](LONG code, UINT textId, size_t kind, const QuestionPtr& question) {
      const CBstrFromResourceId format(textId);
      const CBstrFromResourceId kindName(kKindNames[kind]);
      const CBstr questionText = question->Text();
      const std::u16string message = KxFormat(format.GetString(), kindName.GetString(), questionText.GetString());
      return KxMethodError(Global::KxCodeToHResult(code), message.c_str());
    };
    // Two full passes, not one: a Functional Complexity question without answers is reported
    // before a Failure Probability question with duplicates, although the latter's kind is walked
    // first.
    for (size_t kind : order) {
      for (const auto& [id, question] : settings->questions[kind]) {
        LONG count = 0;
        const HRESULT hr = question->GetAnswerCount(&count);
        // A question that cannot be examined stops the validation with its own code, and the
        // result stays VARIANT_FALSE.
        if (FAILED(hr)) return hr;
        if (count <= 0) return fail(KxOLE_ANSWERLESS_QUESTION_FOUND, kAnswerlessText, kind, question);
      }
    }
    for (size_t kind : order) {
      for (const auto& [id, question] : settings->questions[kind]) {
        LONG duplicate = -1;
        const HRESULT hr = question->FindDuplicateAnswer(&duplicate);
        if (FAILED(hr)) return hr;
        // -1 means no duplicate was found; any other value rejects the question.
        if (duplicate != -1) return fail(KxOLE_QUESTION_WITH_DUPLICATE_ANSWERS_FOUND, kDuplicatesText, kind, question);
      }
    }
    *valid = VARIANT_TRUE;
    // Settings without any questions reach this point too and count as valid.
    return S_OK;
  });
}

HRESULT CCustomizationRBT::GetTestingPolicyText(BSTR* text) {
  // The mark is not consulted, so unchanged settings give their policy as well. With an unset
  // matrix cell ToText throws and there is no text.
  return KxMethod(this, "GetTestingPolicyText", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = Current()->policy.ToText().AllocSysString();
    return S_OK;
  });
}
