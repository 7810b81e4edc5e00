/*
 * Scripted sections take the place of the real ones while a SectionDoubles lives: its constructor
 * installs makers for the chosen ids, and its destructor puts the earlier ones back. An installed
 * maker carries nothing but its section id, so Make finds the current set through g_active. Make
 * copies that section's script into the new double, which then answers from its copy and counts
 * what it is asked. Loads go to one list shared by the set's doubles, which keeps their order
 * across sections.
 */
#include "section_doubles.h"
#include "support/string_text.h"

#include <stdexcept>

namespace custtest {

namespace {

// LoadSection accepts null here, so a double that outlives its set can still be loaded; Make does
// not, and needs a live set.
SectionDoubles* g_active = nullptr;

template <CustomizationSectionId id>
HRESULT MakeDoubleOf(IUnknown** object, CCustomizationSection** section) {
  return SectionDoubles::Make(id, object, section);
}

// Turns a run-time id into a compile-time one: entry n of the table is MakeDoubleOf for id n. The
// index is not checked, so ids must lie between 0 and kCustomizationSectionCount - 1.
template <int... I>
CustomizationSectionMaker MakerOf(CustomizationSectionId id, std::integer_sequence<int, I...>) {
  static const CustomizationSectionMaker makers[] = {&MakeDoubleOf<static_cast<CustomizationSectionId>(I)>...};
  return makers[static_cast<int>(id)];
}

CustomizationSectionMaker MakerOf(CustomizationSectionId id) {
  return MakerOf(id, std::make_integer_sequence<int, kCustomizationSectionCount>());
}

}  // namespace

HRESULT SectionDouble::AnswerScripted(void* self, REFIID iid, void** out, DWORD_PTR) {
  auto* me = static_cast<SectionDouble*>(self);
  for (const IID& answered : me->script.answers) {
    if (IsEqualGUID(answered, iid)) {
      *out = static_cast<IDispatch*>(me);
      // The caller receives a counted reference, as QueryInterface requires.
      me->AddRef();
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT SectionDouble::InitializeSection(const CRemApiLinkXPtr&, const CBstr& key) {
  ++initialized;
  projectKey = key.GetString();
  return script.initializeResult;
}

HRESULT SectionDouble::LoadSection(const CBstr& text) {
  if (g_active) {
    g_active->RecordLoad({CustomizationSectionRowOf(id).sectionName,
                          kxtest::Text(text)});
  }
  return script.loadResult;
}

HRESULT SectionDouble::GetChangesText(CBstr& changes) {
  ++changesAsked;
  changes = CBstr(script.changes.c_str(), static_cast<int>(script.changes.size()));
  return S_OK;
}

HRESULT SectionDouble::IsSectionChanged(bool& changed) {
  ++changeQuestions;
  changed = script.changed;
  return script.changedResult;
}

void SectionDouble::SetSectionLink(const CRemApiLinkXPtr&, const CBstr&) { ++linksSet; }

CCustomizationPartDigest* SectionDouble::DigestHolder(const WCHAR* sectionName) {
  return lstrcmpiW(sectionName, CustomizationSectionRowOf(id).sectionName) == 0 ? &digest : nullptr;
}

SectionDoubles::SectionDoubles(std::vector<CustomizationSectionId> ids) : ids_(std::move(ids)) {
  // Throwing before g_active is assigned leaves the first set in force, since the destructor of a
  // half-built object does not run.
  if (g_active) throw std::logic_error("one set of section doubles at a time");
  g_active = this;
  for (CustomizationSectionId id : ids_) seams_.Install(&Global::SetCustomizationSectionMaker, id, MakerOf(id));
}

SectionDoubles::~SectionDoubles() {
  // The makers go back first, because Make uses g_active without checking it.
  seams_.Restore();
  g_active = nullptr;
}

std::vector<SectionLoad> SectionDoubles::Loads() const {
  std::lock_guard<std::mutex> guard(loadsLock_);
  return loads_;
}

void SectionDoubles::RecordLoad(SectionLoad load) {
  std::lock_guard<std::mutex> guard(loadsLock_);
  loads_.push_back(std::move(load));
}

SectionDouble* SectionDoubles::Last(CustomizationSectionId id) const {
  // Searches from the newest, so a section made twice gives its later double.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if ((*it)->id == id) return *it;
  }
  return nullptr;
}

HRESULT SectionDoubles::Make(CustomizationSectionId id, IUnknown** object, CCustomizationSection** section) {
  *object = nullptr;
  *section = nullptr;
  // A section without a script gets a default one here, which succeeds and reports no change.
  // Being a copy, it is unaffected by later edits through Script.
  SectionScript script = g_active->scripts_[id];
  if (FAILED(script.makeResult)) return script.makeResult;
  CComPtr<SectionDouble> made = kxtest::MakeFake<SectionDouble>([&](SectionDouble& d) {
    d.id = id;
    d.script = script;
  });
  // This extra reference keeps the uncounted section pointer valid after the root lets go, until
  // ForgetMade or the end of the set.
  g_active->made_.push_back(made);
  *section = made;
  *object = made->GetUnknown();
  (*object)->AddRef();
  return S_OK;
}

}  // namespace custtest
