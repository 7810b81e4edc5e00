// The risk-based testing settings through the customization root: the root hands them out, loads
// them from the server's record, asks them before a commit and sends them as the item "RBT"; a
// second caller's link and a released root keep them.
#include "connection/project_data.h"
#include "load_fixture.h"
#include "rbt_fixture.h"
#include "support/seam_guard.h"

namespace custtest {
namespace {

class RBTRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    SetClientType(u"Zenthra Client UI");
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  }
  // Varies the Functional Complexity questions alone. The one Failure Probability question keeps a
  // single answer, so it passes validation and any refusal comes from the list under test. The
  // result is UTF-8 because the server records are built from narrow strings.
  static std::string Rbt(const std::vector<rbttest::Question>& fc) {
    return KxToUtf8(rbttest::Text(rbttest::SectionText(u"R1", u"", {{3, u"Changes", 0, 2, {{11, u"Low", 1}}}}, fc)));
  }
  // A root loaded from a record whose "RBT" item is the given section text.
  CComPtr<CCustomization> LoadedRoot(const std::string& rbt) {
    CComPtr<CCustomization> root = MakeRoot();
    // The answer has to be queued before Load, which asks the server for it.
    Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"RBT", rbt}, {"VERSION", "3"}}));
    EXPECT_EQ(root->Load(), S_OK);
    return root;
  }
  // Returns null if the root hands out no section or the section lacks the newer interface; the
  // tests assert the pointer before using it.
  static CComPtr<ICustomizationRBT2> Rbt(CCustomization& root) {
    CComPtr<ICustomizationRBT> rbt;
    EXPECT_EQ(root.get_RBT(&rbt), S_OK);
    CComPtr<ICustomizationRBT2> rbt2;
    if (rbt) rbt->QueryInterface(KxIidOf<ICustomizationRBT2>(), reinterpret_cast<void**>(&rbt2));
    return rbt2;
  }
  // Looks among the Functional Complexity questions and gives null when the id isn't found.
  static CComPtr<ICustomizationRBTQuestion> QuestionOf(ICustomizationRBT2* rbt, LONG id) {
    CComPtr<IDispatch> found;
    CComPtr<ICustomizationRBTQuestion> question;
    if (SUCCEEDED(rbt->get_FCQuestionByID(id, &found)))
      found->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&question));
    return question;
  }
  size_t Commits() { return Server().CallCount("SetProjectCustomizationData"); }

  kxtest::SeamGuards seams_;
};

// Takes one root through a refused commit and then an accepted one. Loading accepts a question
// without answers; the rule that each needs one is applied at commit.
TEST_F(RBTRootTest, AnAnswerlessQuestionStopsTheCommitAndAValidSectionIsSent) {
  CComPtr<CCustomization> root = LoadedRoot(Rbt({{5, u"Size", 0, 3, {}}}));
  CComPtr<ICustomizationRBT2> rbt = Rbt(*root);
  ASSERT_TRUE(rbt);
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(root->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  CComPtr<IDispatch> answerObject;
  ASSERT_EQ(QuestionOf(rbt, 5)->AddAnswer(&answerObject), S_OK);
  // The new answer's id is assigned by the section, so it is read back from the object. Deleting
  // that answer leaves question 5 without answers again, this time through edits instead of
  // loading.
  ASSERT_EQ(QuestionOf(rbt, 5)->DeleteAnswer([&] {
    CComPtr<ICustomizationRBTAnswer> answer;
    answerObject->QueryInterface(KxIidOf<ICustomizationRBTAnswer>(), reinterpret_cast<void**>(&answer));
    LONG id = 0;
    answer->get_ID(&id);
    return id;
  }()), S_OK);
  CComPtr<ICustomizationRBTInternal> internal;
  ASSERT_EQ(rbt->QueryInterface(KxIidOf<ICustomizationRBTInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  // Adding and deleting an answer may have marked the section. Clearing the mark lets the weight
  // change below prove by itself that an answer's edit reaches the root's IsChanged.
  ASSERT_EQ(internal->SetUpdated(VARIANT_FALSE), S_OK);

  // An answer's weight marks the section.
  CComPtr<IDispatch> lowObject;
  CComPtr<IDispatch> fpObject;
  ASSERT_EQ(rbt->get_FPQuestionByID(3, &fpObject), S_OK);
  CComPtr<ICustomizationRBTQuestion> fp;
  fpObject->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&fp));
  ASSERT_EQ(fp->get_AnswerByID(11, &lowObject), S_OK);
  CComPtr<ICustomizationRBTAnswer> low;
  lowObject->QueryInterface(KxIidOf<ICustomizationRBTAnswer>(), reinterpret_cast<void**>(&low));
  ASSERT_EQ(low->put_AnswerWeight(2), S_OK);
  ASSERT_EQ(root->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);

  // Validation runs before sending: the commit returns the section's own error and text, and the
  // call count stays at 0.
  EXPECT_EQ(root->Commit(), KX_HR(0x80040690u));
  EXPECT_EQ(TakeErrorDescription(), u"The Functional Complexity criterion \"Size\" has not been assigned any values.");
  EXPECT_EQ(Commits(), 0u);

  CComPtr<IDispatch> added;
  // One answer is enough to satisfy validation, since a single value can't be a duplicate.
  ASSERT_EQ(QuestionOf(rbt, 5)->AddAnswer(&added), S_OK);
  Server().Enqueue("SetProjectCustomizationData", RecordAnswer({}));
  ASSERT_EQ(root->Commit(), S_OK);
  const kxtest::FieldItems sent = RecordSent(Server(), "SetProjectCustomizationData");
  // The record holds the changed section and nothing else.
  ASSERT_EQ(Names(sent), std::vector<std::string>{"RBT"});
  EXPECT_NE(sent[0].second.find("RBT_Q_AND_A"), std::string::npos);
}

// A reload or reset caused by the second link would show in three ways: question 5 would be
// missing, the threshold would be back at 15, or the section would no longer be marked as updated.
TEST_F(RBTRootTest, ASecondCallersLinkKeepsTheSettingsAndTheirChanges) {
  // Makes the project data build its customization with MakeCustomization; the cast to
  // CCustomization further down depends on that.
  kxtest::SeamGuard maker(&Global::SetCustomizationMaker, &Global::MakeCustomization);
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  // The first use loads in background mode: the caller's request and the loader's (it holds
  // "Lists") reach the server in either order, so each is answered by what it asks for.
  const kxtest::WireAnswer settings = RecordAnswer({{"RBT", Rbt({{5, u"Size", 0, 3, {{21, u"One", 1}}}})}});
  // The handler keeps its own copy of the settings. It tells the requests apart by the item names
  // in the first argument: one naming "Lists" gets an empty record, and any other gets the
  // settings.
  Server().SetCallHandler("GetProjectCustomizationData", [settings](const kxtest::ServerCall& call) {
    bool loader = false;
    if (!call.arguments.empty()) {
      for (const auto& item : kxtest::ReadFieldRecord(call.arguments[0].value)) loader = loader || item.first == "Lists";
    }
    return loader ? RecordAnswer({}) : settings;
  });
  CComPtr<IProjectCustomization> first;
  ASSERT_EQ(data->GetCustomization(ServerLink(), &first), S_OK);
  CComPtr<CCustomization> root(static_cast<CCustomization*>(first.p));
  CComPtr<ICustomizationRBT2> rbt = Rbt(*root);
  ASSERT_TRUE(rbt);
  // Moves the level 2 threshold from the loaded 15 to 17, a change that exists in memory and not
  // on the server.
  ASSERT_EQ(rbt->put_FCLevelRiskLowerThreshold(RBT_FC_LEVEL_2, 17), S_OK);

  CRemApiLinkXPtr second(ServerLink());
  CComPtr<IProjectCustomization> again;
  ASSERT_EQ(data->GetCustomization(second, &again), S_OK);
  EXPECT_NE(QuestionOf(rbt, 5), nullptr);
  LONG threshold = 0;
  ASSERT_EQ(rbt->get_FCLevelRiskLowerThreshold(RBT_FC_LEVEL_2, &threshold), S_OK);
  EXPECT_EQ(threshold, 17);
  VARIANT_BOOL updated = VARIANT_FALSE;
  ASSERT_EQ(rbt->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_TRUE);
}

// A client may keep a question longer than the root keeps its sections. Since a put also marks the
// owning section, it must not depend on the root still holding that section.
TEST_F(RBTRootTest, AHeldQuestionStillTakesPutsAfterTheRootReleasedItsSections) {
  CComPtr<CCustomization> root = LoadedRoot(Rbt({{5, u"Size", 0, 3, {{21, u"One", 1}}}}));
  CComPtr<ICustomizationRBT2> rbt = Rbt(*root);
  ASSERT_TRUE(rbt);
  CComPtr<ICustomizationRBTQuestion> question = QuestionOf(rbt, 5);
  ASSERT_TRUE(question);
  root->ReleaseSections();
  EXPECT_EQ(question->put_QuestionText(kxtest::Bstr(u"Volume")), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(question->get_QuestionText(&text), S_OK);
  EXPECT_EQ(kxtest::TakeText(text), u"Volume");
}

}  // namespace
}  // namespace custtest
