// The workflow flags: what a put does to the touched mark, and the commit's change text.
#include "customization/workflow_flags.h"

#include <gtest/gtest.h>

#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"

namespace {

// Gives each test a newly made and initialized workflow object. The helpers read its two separate
// states: the touched mark, which a true put or Touch sets and Initialize clears, and the change
// text, which depends on the two flags alone.
class WorkflowFlagsTest : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CCustomizationWorkflow>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationWorkflow>::CreateInstance(&made), S_OK);
    // CreateInstance hands the object out with a reference count of zero; this assignment takes
    // the first reference and so must come before other calls on the object.
    workflow_ = made;
    workflow_->Initialize();
  }
  VARIANT_BOOL Touched() {
    CComPtr<ICustomizationWorkflow_Touch> touch;
    EXPECT_EQ(workflow_->QueryInterface(KxIidOf<ICustomizationWorkflow_Touch>(), reinterpret_cast<void**>(&touch)), S_OK);
    // Neither of the two boolean values, so a getter that writes nothing is noticed.
    VARIANT_BOOL touched = 2;
    EXPECT_EQ(touch->get_IsTouched(&touched), S_OK);
    return touched;
  }
  std::u16string ChangesText() {
    BSTR text = nullptr;
    EXPECT_EQ(workflow_->GetWorkflowChangesText(&text), S_OK);
    // Takes over the returned string; kNull keeps a null text distinct from an empty one, which
    // the first test depends on.
    return kxtest::TakeText(text, kxtest::kNull);
  }
  CComPtr<CComObject<CCustomizationWorkflow>> workflow_;
};

TEST_F(WorkflowFlagsTest, BothFlagsFalseGiveAnEmptyTextNotANullOne) {
  EXPECT_EQ(ChangesText(), u"");
  EXPECT_FALSE(workflow_->IsChanged());
  EXPECT_EQ(workflow_->GetWorkflowChangesText(nullptr), E_NOTIMPL);
}

TEST_F(WorkflowFlagsTest, ChangesTextCarriesBothFlags) {
  struct Case {
    VARIANT_BOOL project, templ;
    const char16_t* projectText;
    const char16_t* templateText;
  };
  // The pair with both flags false is left out, as it gives an empty text and no record.
  for (const Case& c : {Case{VARIANT_TRUE, VARIANT_FALSE, u"Y", u"N"}, Case{VARIANT_FALSE, VARIANT_TRUE, u"N", u"Y"},
                        Case{VARIANT_TRUE, VARIANT_TRUE, u"Y", u"Y"}}) {
    workflow_->Initialize();
    ASSERT_EQ(workflow_->put_ProjectScriptsUpdated(c.project), S_OK);
    ASSERT_EQ(workflow_->put_TemplateScriptsUpdated(c.templ), S_OK);
    EXPECT_TRUE(workflow_->IsChanged());
    const std::u16string text = ChangesText();
    CFRec record(text.c_str());
    // One record is read here and none at the end of the loop body, so the text is exactly one
    // record. It carries both flags even when one of them is N.
    ASSERT_EQ(record.ReadRecord(), 1);
    EXPECT_EQ(record.GetNumberOfAttributes(), 2);
    EXPECT_EQ(std::u16string(record.GetValue(u"WF_PROJECT_SCRIPTS_UPDATED")), c.projectText);
    EXPECT_EQ(std::u16string(record.GetValue(u"WF_TEMPLATE_SCRIPTS_UPDATED")), c.templateText);
    EXPECT_EQ(record.ReadRecord(), 0);
  }
}

// The mark is one-way: putting false neither sets nor clears it, and only Initialize takes it
// back. Touch sets it without changing a flag.
TEST_F(WorkflowFlagsTest, OnlyATruePutTouches) {
  ASSERT_EQ(workflow_->put_ProjectScriptsUpdated(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Touched(), VARIANT_FALSE);
  ASSERT_EQ(workflow_->put_TemplateScriptsUpdated(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Touched(), VARIANT_TRUE);
  // Clearing the flag again keeps the mark, and the change text follows the flags alone.
  ASSERT_EQ(workflow_->put_TemplateScriptsUpdated(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Touched(), VARIANT_TRUE);
  // Still touched, yet there is nothing to send: the mark does not feed the change text.
  EXPECT_EQ(ChangesText(), u"");
  workflow_->Initialize();
  EXPECT_EQ(Touched(), VARIANT_FALSE);
  workflow_->Touch();
  EXPECT_EQ(Touched(), VARIANT_TRUE);
}

TEST_F(WorkflowFlagsTest, FlagsReadBackEarlyAndLateBound) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(workflow_->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(workflow_->get_ProjectScriptsUpdated(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(workflow_->get_TemplateScriptsUpdated(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(workflow_->get_TemplateScriptsUpdated(nullptr), E_POINTER);
  // The late-bound put spells the name in lower case and must still reach the property, as names
  // are looked up without regard to case.
  KxDispatchCall(workflow_, u"templatescriptsupdated", DISPATCH_PROPERTYPUT, {_variant_t(true)});
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(workflow_, u"TemplateScriptsUpdated", DISPATCH_PROPERTYGET)), u"true");
  EXPECT_EQ(Touched(), VARIANT_TRUE);
}

}  // namespace
