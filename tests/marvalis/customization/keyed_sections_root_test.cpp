// The keyed sections inside the real customization root, loaded from the test server's answer:
// the getters, IsChanged, renames that go through the root to the section holding the object now,
// the server's questions, the breakdown types of a KPI type, the commit's right and a later
// caller's link.
#include "connection/project_data.h"
#include "customization/customization.h"
#include "customization_business_views.h"
#include "customization_entities.h"
#include "customization_fixture.h"
#include "customization_kpi_types.h"
#include "customization_mail_conditions.h"
#include "customization_report_templates.h"
#include "framework_lists.h"
#include "kpi_types_text.h"
#include "kx/dispatch/dispatch_call.h"
#include "load_fixture.h"
#include "support/error_codes.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"

namespace custtest {
namespace keyed_root_test {

using kxtest::Bstr;
using kxtest::OutBstr;

// Five section texts are loaded into a customization root, and the tests then work through its COM
// interfaces, checking result codes, names, change records and the calls the test server received.
// The fixture loads the root in SetUp, and its getters look objects up afresh on each call, so a
// test can compare what the section holds now with a pointer it kept from before a reload. Tests
// that expect a question to the server queue the answer before making the call. The commit tests
// repeat the same setup with a different user group.
constexpr HRESULT kKPINotFound = static_cast<HRESULT>(0x800423F1);
constexpr HRESULT kKPIDuplicate = static_cast<HRESULT>(0x800423F2);
constexpr HRESULT kKPIReferenced = static_cast<HRESULT>(0x800423F6);
constexpr HRESULT kKPITemplate = static_cast<HRESULT>(0x800423F7);
constexpr HRESULT kViewDuplicate = static_cast<HRESULT>(0x800424B8);
constexpr HRESULT kViewNotFound = static_cast<HRESULT>(0x800424B9);
constexpr HRESULT kTemplateDuplicate = static_cast<HRESULT>(0x80042EE1);
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);

std::u16string ViewsText() {
  return KeyedSectionText(u"bv-1", {u"BV_ID", u"BV_NAME", u"BV_LABEL"},
                          {{u"3", u"Open", u"Open defects"}, {u"4", u"Closed", u"Closed defects"}});
}

// The tests look a template up by name and category together. Id 17 is what the server must be
// asked about when Summary is checked for removal.
std::u16string TemplatesText() {
  return KeyedSectionText(u"rt-1", {u"RPT_ID", u"RPT_NAME", u"RPT_CATEGORY"},
                          {{u"17", u"Summary", u"Tests"}, {u"18", u"Gone", u"Tests"}});
}

// The stored user carries a leading @, while the tests ask for BG_STATUS with
// FIELD_MAIL_CONDITION; the kind passed in stands for the prefix.
std::u16string ConditionsText() {
  return KeyedSectionText(u"mc-1", {u"MC_USER", u"MC_CONDITION"}, {{u"@BG_STATUS", u"{S}"}});
}

// Only the KPI types' digest varies between reloads. In the breakdown rows the second value is the
// KPI type's id: 6 is Velocity, 5 is Defects, and 9 matches no type, so row 41 must be dropped.
// The lower-case y of row 42 is deliberate: that row is expected to read as not enabled.
kxtest::CustomizationSectionTexts AllTexts(const std::u16string& kpiDigest = u"k-1") {
  return {{u"KPITypes", DefectsAndVelocityText(kpiDigest)},
          {u"BreakdownTypes", BreakdownTypesText(u"b-1", {{u"40", u"6", u"By owner", u"Y"},
                                                          {u"41", u"9", u"Orphan", u"Y"},
                                                          {u"42", u"5", u"By severity", u"y"}})},
          {u"BusinessViews", ViewsText()},
          {u"ReportProjectTemplates", TemplatesText()},
          {u"MailConditions", ConditionsText()}};
}

class KeyedSectionsRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before the server and link are used.
    if (HasFatalFailure()) return;
    kxtest::LoadRealCustomization(Server(), ServerLink(), AllTexts(), seams_, customization_);
  }
  void TearDown() override {
    // The root is let go while the server and link it was loaded with still exist; the base class
    // tears down after this.
    customization_.Release();
    CustomizationTest::TearDown();
  }
  CComPtr<ICustomizationKPITypes> KPITypes() {
    CComPtr<ICustomizationKPITypes> types;
    EXPECT_EQ(customization_->get_KPITypes(&types), S_OK);
    return types;
  }
  // Also finds a type marked as deleted, which the removal test relies on. EXPECT is used because
  // a function returning a value cannot hold a fatal ASSERT.
  CComPtr<ICustomizationKPIType> KPIType(const char16_t* name) {
    CComPtr<ICustomizationKPIType> type;
    EXPECT_EQ(KPITypes()->get_KPIType(Bstr(name), &type), S_OK);
    return type;
  }
  CComPtr<ICustomizationBusinessViews> Views() {
    CComPtr<ICustomizationBusinessViews> views;
    EXPECT_EQ(customization_->get_BusinessViews(&views), S_OK);
    return views;
  }
  CComPtr<ICustomizationReportProjectTemplates> Templates() {
    CComPtr<ICustomizationReportProjectTemplates> templates;
    EXPECT_EQ(customization_->get_ReportProjectTemplates(&templates), S_OK);
    return templates;
  }
  // Goes through the root's class and gets a plain IDispatch, which is then queried for the typed
  // interface. This is the whole section's collection, as opposed to the one a KPI type returns
  // for itself.
  CComPtr<ICustomizationBreakdownTypes> SectionBreakdownTypes() {
    CCustomization* root = dynamic_cast<CCustomization*>(customization_.p);
    EXPECT_NE(root, nullptr);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(root->GetBreakdownTypes(&dispatch), S_OK);
    CComPtr<ICustomizationBreakdownTypes> types;
    if (dispatch) {
      EXPECT_EQ(dispatch.QueryInterface(&types), S_OK);
    }
    return types;
  }
  bool Changed() {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a value the getter leaves unwritten
    // is not taken for a change.
    VARIANT_BOOL changed = 2;
    EXPECT_EQ(customization_->get_IsChanged(&changed), S_OK);
    return changed == VARIANT_TRUE;
  }

  // Members are destroyed in reverse order, so the seams declared first outlast the customization.
  kxtest::SeamGuards seams_;
  CComPtr<ICustomization7> customization_;
};

// Reads the name through IDispatch, so one helper serves breakdown types and business views alike.
std::u16string NameOf(IDispatch* object) {
  return kxtest::VariantText(KxDispatchCall(object, u"Name", DISPATCH_PROPERTYGET, {}));
}

std::vector<std::u16string> NamesOf(IList* list) {
  std::vector<std::u16string> names;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  // The framework's list counts its items from 1.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    names.push_back(NameOf(item.pdispVal));
  }
  return names;
}

TEST_F(KeyedSectionsRootTest, TheGettersHandOutTheSectionsAndOneChangeInEachMakesTheCustomizationChanged) {
  CComPtr<ICustomizationEntityAttributes> attributes;
  EXPECT_EQ(customization_->get_EntityAttributes(&attributes), S_OK);
  CComPtr<ICustomizationRelations> relations;
  EXPECT_EQ(customization_->get_Relations(&relations), S_OK);
  CComPtr<ICustomizationEntitiesMetadata> metadata;
  EXPECT_EQ(customization_->get_EntitiesMetadata(&metadata), S_OK);
  CComPtr<ICustomizationMailConditions> conditions;
  ASSERT_EQ(customization_->get_MailConditions(&conditions), S_OK);
  ASSERT_TRUE(SectionBreakdownTypes());

  // One change for each of the five loaded sections, run alone after a reload so that no other
  // section can account for the changed flag. The mail conditions collection is fetched once,
  // before the reloads, and must go on serving the reloaded items.
  const std::vector<std::function<HRESULT()>> changes = {
      [&] { return KPIType(u"Velocity")->put_Description(Bstr(u"d")); },
      [&] {
        CComPtr<ICustomizationMailCondition> condition;
        HRESULT hr = conditions->get_Condition(Bstr(u"BG_STATUS"), FIELD_MAIL_CONDITION, &condition);
        return FAILED(hr) ? hr : condition->put_ConditionText(Bstr(u"{T}"));
      },
      [&] { return Views()->RemoveBusinessView(Bstr(u"Open")); },
      [&] { return Templates()->RemoveReportProjectTemplate(Bstr(u"Gone"), Bstr(u"Tests")); },
      [&] {
        CComPtr<IList> types;
        HRESULT hr = SectionBreakdownTypes()->get_BreakdownTypes(&types);
        if (FAILED(hr)) return hr;
        _variant_t first;
        hr = types->get_Item(1, &first);
        // A property put through IDispatch gives back an empty variant, which is turned into S_OK
        // here so that this change reports like the others.
        return FAILED(hr) ? hr : KxDispatchCall(first.pdispVal, u"Filter", DISPATCH_PROPERTYPUT, {_variant_t(L"x")}).vt == VT_EMPTY ? S_OK : E_FAIL;
      },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    // The digest differs from the previous load each time: k-1 from SetUp, then k-3, k-2, k-3,
    // k-2, k-3. The reload also clears the change made by the pass before.
    kxtest::ReloadRealCustomization(Server(), customization_, AllTexts(i % 2 ? u"k-2" : u"k-3"));
    EXPECT_FALSE(Changed());
    ASSERT_EQ(changes[i](), S_OK);
    EXPECT_TRUE(Changed());
  }
}

TEST_F(KeyedSectionsRootTest, AKPITypeIsRenamedOnlyOntoAFreeNameAndOnlyWhileTheSectionHoldsIt) {
  CComPtr<ICustomizationKPIType> velocity = KPIType(u"Velocity");
  // Names are compared without regard to case, so DEFECTS collides with Defects.
  EXPECT_EQ(velocity->put_Name(Bstr(u"DEFECTS")), kKPIDuplicate);
  // Changing only the case matches the type's own entry, which must not count as a duplicate.
  ASSERT_EQ(velocity->put_Name(Bstr(u"velocity")), S_OK);
  EXPECT_EQ(KPIType(u"velocity").p, velocity.p);
  OutBstr name;
  ASSERT_EQ(velocity->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"velocity");

  // Held across a reload, the old object is no longer the section's.
  kxtest::ReloadRealCustomization(Server(), customization_, AllTexts(u"k-2"));
  EXPECT_EQ(velocity->put_Name(Bstr(u"Speed")), kKPINotFound);
  CComPtr<ICustomizationKPIType> reloaded = KPIType(u"Velocity");
  // The old object is still referenced, so its address cannot have been reused and differing
  // pointers prove a new object.
  EXPECT_NE(reloaded.p, velocity.p);
  ASSERT_EQ(reloaded->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Velocity");
  CComPtr<ICustomizationKPITypes2> types;
  ASSERT_EQ(KPITypes().QueryInterface(&types), S_OK);
  // The map update, called directly, must refuse a taken name just as put_Name does.
  EXPECT_EQ(types->UpdateInternalKPITypeMap(Bstr(u"Velocity"), Bstr(u"Defects")), kKPIDuplicate);
}

TEST_F(KeyedSectionsRootTest, RemovingAKPITypeAsksTheServerFirst) {
  struct Case {
    std::string answer;
    HRESULT result;
    VARIANT_BOOL deleted;
  };
  // A Y refuses the removal; an N, or an answer without the field, lets it go ahead.
  for (const Case& c : {Case{"Y", kKPIReferenced, VARIANT_FALSE}, Case{"N", S_OK, VARIANT_TRUE},
                        Case{"", S_OK, VARIANT_TRUE}}) {
    SCOPED_TRACE(c.answer);
    // The N case leaves Velocity deleted, so the case after it needs the type restored. Y and N
    // load k-5, the empty answer k-4.
    kxtest::ReloadRealCustomization(Server(), customization_, AllTexts(c.answer.empty() ? u"k-4" : u"k-5"));
    // The server's call log grows over the cases, so the count before the call is also the index
    // of the record this removal sends.
    const size_t before = Server().CallCount("IsKPITypeReferencedByAKpi");
    Server().Enqueue("IsKPITypeReferencedByAKpi",
                     RecordAnswer(c.answer.empty() ? kxtest::FieldItems{} : kxtest::FieldItems{{"KPI_TYPE_REFERENCED", c.answer}}));
    EXPECT_EQ(KPITypes()->RemoveKPIType(Bstr(u"velocity")), c.result);
    ASSERT_EQ(Server().CallCount("IsKPITypeReferencedByAKpi"), before + 1);
    EXPECT_EQ(RecordSent(Server(), "IsKPITypeReferencedByAKpi", before), (kxtest::FieldItems{{"KPIT_ID", "6"}}));
    VARIANT_BOOL deleted = 2;
    // Removal marks the type instead of dropping it: it is still found by name and reports itself
    // as deleted.
    ASSERT_EQ(KPIType(u"Velocity")->get_Deleted(&deleted), S_OK);
    EXPECT_EQ(deleted, c.deleted);
  }
  // A template type is refused after the question.
  Server().Enqueue("IsKPITypeReferencedByAKpi", RecordAnswer({{"KPI_TYPE_REFERENCED", "N"}}));
  const size_t before = Server().CallCount("IsKPITypeReferencedByAKpi");
  // The server's N would permit the removal, yet the template check refuses it, and the call count
  // shows that the question was asked first.
  EXPECT_EQ(KPITypes()->RemoveKPIType(Bstr(u"Defects")), kKPITemplate);
  EXPECT_EQ(Server().CallCount("IsKPITypeReferencedByAKpi"), before + 1);
}

TEST_F(KeyedSectionsRootTest, BreakdownTypesBelongToTheirKPIType) {
  CComPtr<IList> all;
  ASSERT_EQ(SectionBreakdownTypes()->get_BreakdownTypes(&all), S_OK);
  // The row of KPI type 9 (none) is skipped.
  EXPECT_EQ(NamesOf(all), (std::vector<std::u16string>{u"By owner", u"By severity"}));
  _variant_t severity;
  ASSERT_EQ(all->get_Item(2, &severity), S_OK);
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(severity.pdispVal, u"Enabled", DISPATCH_PROPERTYGET, {})),
            u"false");

  CComPtr<ICustomizationBreakdownTypes> ofVelocity;
  ASSERT_EQ(KPIType(u"Velocity")->get_BreakdownTypes(&ofVelocity), S_OK);
  CComPtr<IDispatch> added, second;
  ASSERT_EQ(ofVelocity->AddBreakdownType(Bstr(u"B1"), &added), S_OK);
  ASSERT_EQ(ofVelocity->AddBreakdownType(Bstr(u"B2"), &second), S_OK);
  // Removing through a KPI type's collection is not implemented, so B1 must still be in the list
  // read below.
  EXPECT_EQ(ofVelocity->RemoveBreakdownType(Bstr(u"B1")), E_NOTIMPL);
  CComPtr<IList> listed;
  ASSERT_EQ(ofVelocity->get_BreakdownTypes(&listed), S_OK);
  EXPECT_EQ(NamesOf(listed), (std::vector<std::u16string>{u"By owner", u"B1", u"B2"}));
  CComPtr<ICustomizationBreakdownTypes> ofDefects;
  ASSERT_EQ(KPIType(u"Defects")->get_BreakdownTypes(&ofDefects), S_OK);
  // Emptied before being filled again, since the list received above would otherwise never be
  // released.
  listed.Release();
  ASSERT_EQ(ofDefects->get_BreakdownTypes(&listed), S_OK);
  EXPECT_EQ(NamesOf(listed), (std::vector<std::u16string>{u"By severity"}));
  all.Release();
  ASSERT_EQ(SectionBreakdownTypes()->get_BreakdownTypes(&all), S_OK);
  // Types added through Velocity's collection also appear in the section's own list, after the
  // loaded ones.
  EXPECT_EQ(NamesOf(all), (std::vector<std::u16string>{u"By owner", u"By severity", u"B1", u"B2"}));

  CBstr changes;
  CCustomization* root = dynamic_cast<CCustomization*>(customization_.p);
  ASSERT_EQ(root->Section(CustomizationSectionId::kBreakdownTypes)->GetChangesText(changes), S_OK);
  const auto records = ChangesRecords(changes.GetString());
  // Just the two added types give records; the loaded rows are unchanged and stay out of the
  // changes text.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ItemValue(records[0], u"KPIBT_KPIT_ID"), u"6");
  EXPECT_EQ(ItemValue(records[0], u"KPI_TYPE_NAME"), u"Velocity");
  EXPECT_EQ(ItemValue(records[0], u"New"), u"Y");
  EXPECT_EQ(ItemNames(records[0]).back(), u"New");
  // New types get ids starting with a minus sign, distinct from each other, so they cannot be
  // confused with loaded ids such as 40.
  const std::u16string firstId = ItemValue(records[0], u"KPIBT_ID");
  const std::u16string secondId = ItemValue(records[1], u"KPIBT_ID");
  EXPECT_EQ(firstId.substr(0, 1), u"-");
  EXPECT_EQ(secondId.substr(0, 1), u"-");
  EXPECT_NE(firstId, secondId);

  // The section itself has no KPI type to add to.
  CComPtr<IDispatch> none;
  // A breakdown type needs an owning KPI type, which the section-wide collection cannot supply, so
  // a valid name fails too.
  EXPECT_EQ(SectionBreakdownTypes()->AddBreakdownType(Bstr(u"B3"), &none), kKPINotFound);
  EXPECT_EQ(ofVelocity->AddBreakdownType(Bstr(u" "), &none), static_cast<HRESULT>(0x800423F4));
}

TEST_F(KeyedSectionsRootTest, ABreakdownTypesNameRefusesForbiddenCharactersAndBlankNames) {
  CComPtr<IList> all;
  ASSERT_EQ(SectionBreakdownTypes()->get_BreakdownTypes(&all), S_OK);
  _variant_t first;
  ASSERT_EQ(all->get_Item(1, &first), S_OK);
  CComPtr<ICustomizationBreakdownType> type;
  ASSERT_EQ(first.pdispVal->QueryInterface(KxIidOf<ICustomizationBreakdownType>(), reinterpret_cast<void**>(&type)),
            S_OK);
  EXPECT_EQ(type->put_Name(Bstr(u"a*b")), static_cast<HRESULT>(0x80040519));
  EXPECT_EQ(TakeErrorDescription(), u"The characters \\^* are not allowed.");
  EXPECT_EQ(type->put_Name(Bstr(u"")), static_cast<HRESULT>(0x8004051D));
  EXPECT_EQ(TakeErrorDescription(), u"New name may not be a blank string.");
  // Set to true beforehand, so the false read back proves that the refused names did not mark the
  // type as updated.
  VARIANT_BOOL updated = VARIANT_TRUE;
  ASSERT_EQ(type->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_FALSE);
  // Putting the name it already has still marks the type as updated, and doing so a second time
  // keeps the mark.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(type->put_Name(Bstr(u"By owner")), S_OK);
    ASSERT_EQ(type->get_Updated(&updated), S_OK);
    EXPECT_EQ(updated, VARIANT_TRUE);
  }
}

TEST_F(KeyedSectionsRootTest, ABusinessViewIsRenamedOnlyOntoAFreeNameAndOnlyWhileTheSectionHoldsIt) {
  CComPtr<ICustomizationBusinessView> open;
  ASSERT_EQ(Views()->get_BusinessView(Bstr(u"Open"), &open), S_OK);
  EXPECT_EQ(open->put_Name(Bstr(u"closed")), kViewDuplicate);
  ASSERT_EQ(open->put_Name(Bstr(u"OPEN")), S_OK);
  CComPtr<IList> views;
  ASSERT_EQ(Views()->get_BusinessViews(&views), S_OK);
  // The text lists Open first, but after the rename it is expected last, so callers cannot count
  // on the text's order.
  EXPECT_EQ(NamesOf(views), (std::vector<std::u16string>{u"Closed", u"OPEN"}));
  kxtest::ReloadRealCustomization(Server(), customization_, AllTexts(u"k-2"));
  EXPECT_EQ(open->put_Name(Bstr(u"Other")), kViewNotFound);
  OutBstr name;
  ASSERT_EQ(open->get_Name(&name), S_OK);
  // The refused rename leaves the detached object with its last accepted name.
  EXPECT_EQ(name.Text(), u"OPEN");
}

TEST_F(KeyedSectionsRootTest, AReportTemplateIsNotRenamedOntoARemovedOnesKeyAndAsksWhetherItIsRemovable) {
  CComPtr<ICustomizationReportProjectTemplate> summary;
  ASSERT_EQ(Templates()->GetReportProjectTemplate(Bstr(u"Summary"), Bstr(u"Tests"), &summary), S_OK);
  ASSERT_EQ(Templates()->RemoveReportProjectTemplate(Bstr(u"Gone"), Bstr(u"Tests")), S_OK);
  // A removed template keeps its name and category occupied, so gone is still refused, again
  // regardless of case.
  EXPECT_EQ(summary->put_Name(Bstr(u"gone")), kTemplateDuplicate);
  ASSERT_EQ(summary->put_Name(Bstr(u"Overview")), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(Templates()->IsReportProjectTemplateExist(Bstr(u"overview"), Bstr(u"tests"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);

  // A lower-case y counts as yes here, unlike the flag of a breakdown row.
  Server().Enqueue("IsRemovableReportProjectTemplate", RecordAnswer({{"REMOVABLE", "y"}}));
  VARIANT_BOOL removable = VARIANT_FALSE;
  ASSERT_EQ(summary->get_IsRemovable(&removable), S_OK);
  EXPECT_EQ(removable, VARIANT_TRUE);
  EXPECT_EQ(RecordSent(Server(), "IsRemovableReportProjectTemplate"), (kxtest::FieldItems{{"ID", "17"}}));
  Server().Enqueue("IsRemovableReportProjectTemplate", RecordAnswer({}));
  // An answer without the field is an error, whereas a KPI type's removal goes ahead when its
  // field is absent.
  EXPECT_EQ(summary->get_IsRemovable(&removable), E_FAIL);
}

TEST_F(KeyedSectionsRootTest, ALaterCallersLinkKeepsTheItems) {
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  CRemApiLinkXPtr second(ServerLink());
  CComPtr<IProjectCustomization> again;
  // Asks the same project data for its customization over a second link; the root held by the
  // fixture must still find its KPI type and mail condition afterwards.
  ASSERT_EQ(data->GetCustomization(second, &again), S_OK);
  KPIType(u"Velocity");
  CComPtr<ICustomizationMailConditions> conditions;
  ASSERT_EQ(customization_->get_MailConditions(&conditions), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(conditions->get_ConditionExist(Bstr(u"bg_status"), FIELD_MAIL_CONDITION, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
}

// An administrator still needs the KPI action to commit KPI types.
class KeyedSectionsCommitTest : public KeyedSectionsRootTest {
 protected:
  // Just the group differs from the base options; the loading in SetUp and the getters are
  // inherited unchanged.
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"8";
    return options;
  }
};

TEST_F(KeyedSectionsCommitTest, ANewKPITypeNeedsTheKPIAction) {
  CComPtr<ICustomizationKPIType> added;
  ASSERT_EQ(KPITypes()->AddKPIType(Bstr(u"Lead time"), Bstr(u"AVG"), Bstr(u"REQ"), &added), S_OK);
  CCustomization* root = dynamic_cast<CCustomization*>(customization_.p);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Commit(), kNoPermission);
  EXPECT_EQ(TakeErrorDescription(), u"You do not have the required permissions to get customization object.");
  // The refusal comes before anything is sent to the server.
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), 0u);
  ConnectActionPermission();
  connection_.object->service->answer = 2;
  Server().Enqueue("SetProjectCustomizationData", RecordAnswer({}));
  // The second commit sends the type added before the refusal, so a refused commit must keep
  // pending changes.
  ASSERT_EQ(root->Commit(), S_OK);
  // The record names the changed section alone; the four unchanged ones are not sent.
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData")), std::vector<std::string>{"KPITypes"});
}

TEST_F(KeyedSectionsCommitTest, ANewBusinessViewNeedsTheViewsAction) {
  CComPtr<ICustomizationBusinessView> added;
  ASSERT_EQ(Views()->AddBusinessView(Bstr(u"New"), Bstr(u"L"), &added), S_OK);
  CCustomization* root = dynamic_cast<CCustomization*>(customization_.p);
  EXPECT_EQ(root->Commit(), kNoPermission);
  // As with KPI types, the right is checked before sending, and the added view has to survive the
  // refusal for the commit below.
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), 0u);
  ConnectActionPermission();
  connection_.object->service->answer = 2;
  Server().Enqueue("SetProjectCustomizationData", RecordAnswer({}));
  ASSERT_EQ(root->Commit(), S_OK);
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData")), std::vector<std::string>{"BusinessViews"});
}

TEST_F(KeyedSectionsRootTest, ReleasedSectionsAreNotHandedOut) {
  SetClientType(u"Zenthra Client UI");
  CCustomization* root = dynamic_cast<CCustomization*>(customization_.p);
  ASSERT_NE(root, nullptr);
  root->ReleaseSections();
  CComPtr<ICustomizationBusinessViews> views;
  // Both getters return the same code once the sections are released, but their descriptions
  // differ: the views name themselves, while the KPI types give a general text. The description is
  // therefore read after each call.
  EXPECT_EQ(customization_->get_BusinessViews(&views), kxtest::kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"BusinessViews are not initialized.");
  CComPtr<ICustomizationKPITypes> types;
  EXPECT_EQ(customization_->get_KPITypes(&types), kxtest::kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected Error : error code has no string attached");
}

}  // namespace keyed_root_test
}  // namespace custtest
