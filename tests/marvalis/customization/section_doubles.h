// Doubles of customization sections for the root's tests. Installing the double maker for a
// section (SectionDoubles) makes every root created afterwards use a SectionDouble there; each
// double records what the root asked of it and answers as its script says. A double answers the
// interfaces listed in `answers` with its IDispatch (give it only interfaces without members of
// their own, as the root's getters only hand them out).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "customization/customization_section.h"
#include "customization/section_table.h"
#include "customization_mail_conditions.h"
#include "customization_mail_conditions_doubles.h"
#include "customization_sections.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace custtest {

// What the double of one section does.
struct SectionScript {
  HRESULT makeResult = S_OK;  // the maker's answer (no object on failure)
  HRESULT initializeResult = S_OK;
  bool changed = false;
  HRESULT changedResult = S_OK;
  std::vector<IID> answers;  // the interfaces the double is handed out as
  // Loading and commit: the changes text the double hands the commit, and its load's answer.
  std::u16string changes;
  HRESULT loadResult = S_OK;
};

// Every section load of the doubles, in the order the root asked for them: the section's record
// name and the text it was given.
struct SectionLoad {
  std::u16string section;
  std::u16string text;
};

class SectionDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<ICustomizationMailConditions, IDispatchImpl<ICustomizationMailConditions>>,
                      public CCustomizationSection {
 public:
  BEGIN_COM_MAP(SectionDouble)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationMailConditions)
    COM_INTERFACE_ENTRY_FUNC_BLIND(0, AnswerScripted)
  END_COM_MAP()

  static HRESULT AnswerScripted(void* self, REFIID iid, void** out, DWORD_PTR);

  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  HRESULT LoadSection(const CBstr& sectionText) override;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override;

  CustomizationSectionId id{};
  SectionScript script;
  int initialized = 0;
  int linksSet = 0;
  int changeQuestions = 0;
  std::u16string projectKey;
  CCustomizationPartDigest digest;
  int changesAsked = 0;
};

// Installs the double maker for the given sections and restores the makers before it on
// destruction. Keeps every double made (in creation order) and counts the doubles alive.
class SectionDoubles {
 public:
  explicit SectionDoubles(std::vector<CustomizationSectionId> ids);
  ~SectionDoubles();
  SectionDoubles(const SectionDoubles&) = delete;
  SectionDoubles& operator=(const SectionDoubles&) = delete;

  // The script of the section's next doubles.
  SectionScript& Script(CustomizationSectionId id) { return scripts_[id]; }
  // The doubles made, in creation order.
  const std::vector<CComPtr<SectionDouble>>& Made() const { return made_; }
  // The last double made for the section; null when none.
  SectionDouble* Last(CustomizationSectionId id) const;
  // Forgets the doubles made so far (the test's own references).
  void ForgetMade() { made_.clear(); }
  // The loads of every double so far.
  std::vector<SectionLoad> Loads() const;
  void RecordLoad(SectionLoad load);

  static HRESULT Make(CustomizationSectionId id, IUnknown** object, CCustomizationSection** section);

 private:
  std::vector<CustomizationSectionId> ids_;
  kxtest::SeamGuards seams_;
  std::map<CustomizationSectionId, SectionScript> scripts_;
  std::vector<CComPtr<SectionDouble>> made_;
  mutable std::mutex loadsLock_;
  std::vector<SectionLoad> loads_;
};

}  // namespace custtest
