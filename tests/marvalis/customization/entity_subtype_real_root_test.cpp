// The entity-subtype views of the real customization root: made by the project data over the
// logged-in link, its types section loaded from the test server's answer, each customization
// subtype handing out the metadata's view, which outlives the root's sections.
#include "connection/project_data.h"
#include "customization/customization_subtype.h"
#include "customization_fixture.h"
#include "customization_types.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "metadata/entity_subtype.h"
#include "metadata_entity_subtypes.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/fields_section.h"
#include "support/marvalis/types_text.h"
#include "support/error_codes.h"

namespace custtest {
namespace {

using typestest::Entity;
using typestest::SubtypeFields;
using typestest::SubtypeRecord;
using typestest::TypeRecord;
using typestest::TypesText;

using kxtest::kInvalidParam;

// Runs the real makers for the root, the subtype views and the plain lists, so these tests cover
// how the parts work together. Only the server's answers are made up.
class EntitySubtypeRealRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // setup would go on with a link that may not be ready.
    if (HasFatalFailure()) return;
    // The makers are exchanged before the project data is asked for anything, since the root and
    // the views are made on demand from then on.
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    seams_.Install(&Global::SetEntitySubtypeMaker, &Global::MakeEntitySubtype);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // The TEST entity lists MANUAL before AUTO, which lets a test below tell the section's order
    // from the order of this text.
    const std::u16string types = TypesText(
        u"t-1", {{u"REQ", TypeRecord(u"0", u"Folder")},
                 {u"TEST", Entity(u"MANUAL", {SubtypeRecord(u"MANUAL", u"Manual", SubtypeFields({{u"TS_STEPS", u"MANUAL", u"TEST"}})),
                                              SubtypeRecord(u"AUTO", u"Automated")})}});
    // The subtype's typed field stands for a field of the fields section.
    const std::string fields =
        kxtest::FieldsSectionText("f-1", {kxtest::FieldRow("TEST", "TS_STEPS", "Steps", "char", true, true)});
    const std::u16string answer =
        kx::test::WriteWithCFRec({{u"Fields", KxFromUtf8(fields)}, {u"Types", types}});
    // Must be queued before the customization is requested, because that request is what fetches
    // the project's data.
    Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(KxToUtf8(answer)));
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data_), S_OK);
    ASSERT_EQ(data_->GetCustomization(ServerLink(), &root_), S_OK);
  }
  // Gives back the root first, then the project data that made it, and only then lets the base
  // class take down the link both were using.
  void TearDown() override {
    if (root_) root_->Release();
    root_ = nullptr;
    data_ = ProjectDataRef();
    CustomizationTest::TearDown();
  }

  // Uses EXPECT because a function that returns a value cannot use fatal assertions. On failure it
  // returns an empty pointer, so callers check the result before using it.
  CComPtr<IEntitySubtype> ViewOf(const char16_t* entity, const char16_t* id) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(data_->GetEntitySubtype(CBstr(entity), CBstr(id), ServerLink(), &made), S_OK) << KxToUtf8(id);
    CComPtr<IEntitySubtype> view;
    if (made) { EXPECT_EQ(made.QueryInterface(&view), S_OK); }
    return view;
  }

  ProjectDataRef data_;
  // A plain pointer that owns one reference from GetCustomization. TearDown has to release it, and
  // it stays null if the setup stopped early.
  IProjectCustomization* root_ = nullptr;

 private:
  kxtest::SeamGuards seams_;
};

// Looks up one subtype in two spellings, then an unknown one, and finally reads the whole list to
// show that it holds the same view object as the lookup.
TEST_F(EntitySubtypeRealRootTest, TheProjectDataFindsTheViewByIdInAnyLetterCase) {
  CComPtr<IEntitySubtype> manual = ViewOf(u"TEST", u"manual");
  ASSERT_TRUE(manual);
  kxtest::OutBstr id, name;
  ASSERT_EQ(manual->get_ID(&id), S_OK);
  // The id is returned as the section spells it, not as the caller typed it.
  EXPECT_EQ(id.Text(), u"MANUAL");
  ASSERT_EQ(manual->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Manual");
  // The pointers themselves are compared: both lookups have to give the same object, not two
  // objects with equal content.
  EXPECT_EQ(ViewOf(u"TEST", u"MANUAL").p, manual.p) << "one view per subtype";

  CComPtr<IDispatch> missing;
  // An unknown id is an error with its own description, and no view is handed out with it.
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"TEST"), CBstr(u"SCRIPTED"), ServerLink(), &missing), kInvalidParam);
  EXPECT_EQ(TakeErrorDescription(), u"The specified subtype does not exist.");
  EXPECT_FALSE(missing);

  // The list of an entity's views holds every subtype's one view, in the section's order.
  CComPtr<IList> views;
  ASSERT_EQ(data_->GetEntitySubtypes(CBstr(u"TEST"), ServerLink(), &views), S_OK);
  std::vector<std::u16string> ids;
  LONG count = 0;
  ASSERT_EQ(views->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(views->get_Item(i, &item), S_OK);
    CComPtr<IEntitySubtype> view;
    ASSERT_EQ(item.vt, VT_DISPATCH);
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IEntitySubtype>(), reinterpret_cast<void**>(&view)), S_OK);
    kxtest::OutBstr text;
    ASSERT_EQ(view->get_ID(&text), S_OK);
    ids.push_back(text.Text());
    // The list must reuse the view found by the lookup above and not make a second one for the
    // same subtype.
    if (text.Text() == u"MANUAL") { EXPECT_EQ(view.p, manual.p); }
  }
  // AUTO comes first although the loaded text names MANUAL first, so the order is the section's
  // own.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"AUTO", u"MANUAL"}));
}

// Reaches the view from the other direction, starting at the customization subtype and not at the
// project data.
TEST_F(EntitySubtypeRealRootTest, TheCustomizationSubtypeHandsOutOneViewOfItself) {
  CComPtr<IList> subtypes;
  ASSERT_EQ(data_->GetEntityCustomizationSubtypes(CBstr(u"TEST"), ServerLink(), &subtypes), S_OK);
  _variant_t item;
  // Takes whichever subtype comes first. The checks below compare the view with that subtype and
  // not with fixed texts, so they do not depend on the order.
  ASSERT_EQ(subtypes->get_Item(1, &item), S_OK);
  CComPtr<ICustomizationSubtype> subtype;
  ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<ICustomizationSubtype>(), reinterpret_cast<void**>(&subtype)), S_OK);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(subtype->GetEntitySubtype(&first), S_OK);
  ASSERT_EQ(subtype->GetEntitySubtype(&second), S_OK);
  // Asking twice must give the same object, so the subtype keeps its view instead of making a new
  // one for each call.
  EXPECT_EQ(first.p, second.p);
  CComPtr<IEntitySubtype> view;
  ASSERT_EQ(first.QueryInterface(&view), S_OK);
  kxtest::OutBstr viewId, subtypeId, viewName, subtypeName;
  ASSERT_EQ(view->get_ID(&viewId), S_OK);
  ASSERT_EQ(subtype->get_ID(&subtypeId), S_OK);
  // The view has to show the values of the subtype that handed it out, for the id here and for the
  // name below.
  EXPECT_EQ(viewId.Text(), subtypeId.Text());
  ASSERT_EQ(view->get_Name(&viewName), S_OK);
  ASSERT_EQ(subtype->get_Name(&subtypeName), S_OK);
  EXPECT_EQ(viewName.Text(), subtypeName.Text());
}

// A client's view keeps its customization subtype when the project closes and the root lets its
// sections go.
TEST_F(EntitySubtypeRealRootTest, AViewAClientHoldsAnswersAfterTheRootReleasedItsSections) {
  CComPtr<IEntitySubtype> view = ViewOf(u"TEST", u"AUTO");
  ASSERT_TRUE(view);
  root_->CloseProject();
  kxtest::OutBstr id, name;
  ASSERT_EQ(view->get_ID(&id), S_OK);
  EXPECT_EQ(id.Text(), u"AUTO");
  ASSERT_EQ(view->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Automated");
}

}  // namespace
}  // namespace custtest
