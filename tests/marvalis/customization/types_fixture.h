// The types section over the logged-in server link, its project's customization root a double
// that hands out customization fields (a double) and this section. The fields: REQ's system fields
// RQ_REQ_STATUS, RQ_REQ_TYPE and RQ_REQ_PRIORITY and its user field RQ_USER_01; TEST's TS_STEPS,
// TS_SCRIPT and TS_USER_01, the last one cross-subtype.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "customization/types_section.h"
#include "framework/list.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/types_text.h"
#include "support/seam_guard.h"
#include "types_doubles.h"

namespace typestest {

using kxtest::TakeErrorDescription;

// REQ types 0, 1 and 3 ("Functional", with direct coverage and its status field) and TEST's
// subtypes "MANUAL" (the default, with TS_STEPS) and "AUTO" (with TS_SCRIPT).
inline std::u16string StandardText(const std::u16string& digest = u"t-1") {
  // Types 0 and 1 come without any fields, so only type 3 and the two TEST subtypes bring their
  // own. TS_USER_01 is named nowhere in this text: it can reach a subtype only through its
  // cross-subtype flag in the fields double.
  return TypesText(
      digest,
      {{u"REQ", TypeRecord(u"0", u"Folder") + TypeRecord(u"1", u"Undefined") +
                    TypeRecord(u"3", u"Functional", u"Y",
                                    RequirementFields({{u"RQ_REQ_STATUS", u"31", u"3", u"REQ", u"Y"},
                                                       {u"RQ_REQ_PRIORITY", u"32", u"3", u"REQ", u"N"},
                                                       {u"RQ_REQ_TYPE", u"33", u"3", u"REQ", u"N"},
                                                       {u"RQ_USER_01", u"34", u"3", u"REQ", u"n"}}))},
       {u"TEST", Entity(u"MANUAL", {SubtypeRecord(u"MANUAL", u"Manual", SubtypeFields({{u"TS_STEPS", u"MANUAL", u"TEST"}}),
                                            WriteWithCFRec({{u"A", u"7"}, {u"B", u"Color"}, {u"C", u"green"}})),
                                    SubtypeRecord(u"AUTO", u"Automated",
                                            SubtypeFields({{u"TS_SCRIPT", u"AUTO", u"TEST"}}))})}});
}

// A derived test fills the section with Load() and then reads it through the helpers below. The
// section, the root double and the fields double are wired together in SetUp, and a test can still
// change the fields between calls through fields_.
class TypesTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    LoggedInServerLinkTest::SetUp();
    // After a fatal failure in the base SetUp there is no usable link, so nothing more is set up,
    // and TearDown has to cope with the members still being null.
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    root_ = new RootDouble();
    fields_ = kxtest::MakeFake<FieldsCom>();
    // The double returns fields in the order they were added, so they are added here in column
    // order for each table.
    fields_->Add(u"REQ", u"RQ_REQ_PRIORITY", false, true);
    fields_->Add(u"REQ", u"RQ_REQ_STATUS", false, true);
    fields_->Add(u"REQ", u"RQ_REQ_TYPE", false, true);
    fields_->Add(u"REQ", u"RQ_USER_01");
    fields_->Add(u"TEST", u"TS_SCRIPT");
    fields_->Add(u"TEST", u"TS_STEPS");
    fields_->Add(u"TEST", u"TS_USER_01", true);
    root_->com->fields = fields_;
    // The double must be in place before GetCustomization below, which is where the project gets
    // its root.
    kxtest::HandOutRootOnce(root_, rootSeams_);
    ProjectDataRef data;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
    // The reference obtained here is held until TearDown, so the project's root stays the same
    // object throughout a test.
    ASSERT_EQ(data->GetCustomization(ServerLink(), &rootReference_), S_OK);
    CComObject<CCustomizationTypes>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationTypes>::CreateInstance(&made), S_OK);
    types_ = made;
    // The root holds a counted reference to the section under test. TearDown has to drop it
    // separately from types_.
    root_->com->types = static_cast<ICustomizationTypes*>(made);
    // The project key is the link's own, so the section that looks for its root by this key finds
    // the double set up above.
    ASSERT_EQ(types_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
  }
  // The order matters. The root's reference to the section goes first, while the root is still
  // held, then the fixture's own reference to the section, then the root. The root maker is
  // restored before the base fixture ends the link. The null checks cover a SetUp that stopped
  // early.
  void TearDown() override {
    if (root_) root_->com->types.Release();
    types_.Release();
    if (rootReference_) rootReference_->Release();
    rootReference_ = nullptr;
    rootSeams_.Restore();
    LoggedInServerLinkTest::TearDown();
  }

  // Parses the text directly, without a request to the server, and returns the result so that
  // tests can check refused texts as well.
  HRESULT Load(const std::u16string& text) { return types_->ParseSectionText(text.c_str()); }

  // Returns the type through its ICustomizationReqType3 interface. If the lookup fails, the test
  // is marked as failed but goes on, and the pointer is empty.
  CComPtr<ICustomizationReqType3> Type(LONG id) {
    CComPtr<ICustomizationType> type;
    EXPECT_EQ(types_->GetEntityCustomizationType(0, id, &type), S_OK) << id;
    CComPtr<ICustomizationReqType3> latest;
    if (type) { EXPECT_EQ(type.QueryInterface(&latest), S_OK); }
    return latest;
  }
  CComPtr<ICustomizationSubtype> Subtype(const char16_t* entity, const char16_t* id) {
    CComPtr<ICustomizationSubtype> subtype;
    EXPECT_EQ(types_->GetEntityCustomizationSubtype(kxtest::Bstr(entity), kxtest::Bstr(id), &subtype), S_OK);
    return subtype;
  }
  // The items of a list of dispatch objects through a text getter of their interface.
  template <class I>
  static std::vector<std::u16string> Texts(IList* list, HRESULT (I::*get)(BSTR*)) {
    std::vector<std::u16string> texts;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<I> object;
      if (item.vt == VT_DISPATCH && item.pdispVal) item.pdispVal->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&object));
      kxtest::OutBstr text;
      if (object) { EXPECT_EQ((object->*get)(&text), S_OK); }
      texts.push_back(object ? text.Text() : u"<none>");
    }
    return texts;
  }
  // The column names of a list of typed fields.
  static std::vector<std::u16string> Columns(IList* list);
  // Starting from null keeps an output that was not set, shown as "<null>", apart from an empty
  // text.
  std::u16string Changes() {
    BSTR text = nullptr;
    EXPECT_EQ(types_->GetChangesText(&text), S_OK);
    return kxtest::TakeText(text, u"<null>");
  }

  CComPtr<CCustomizationTypes> types_;
  // A plain pointer that owns nothing: it is valid only while the root is kept alive by the
  // reference in rootReference_.
  RootDouble* root_ = nullptr;
  CComPtr<FieldsCom> fields_;
  kxtest::SeamGuards seams_;  // the derived fixtures' seams too

 private:
  kxtest::SeamGuards rootSeams_;  // the root maker, restored before the link goes
  // One counted reference in a raw pointer, so TearDown has to release it by hand.
  IProjectCustomization* rootReference_ = nullptr;
};

// Goes from the list item to the typed field, from there to its customization field, and then to
// the column name. It is marked inline because the definition stands in a header, which several
// test files may include.
inline std::vector<std::u16string> TypesTest::Columns(IList* list) {
  std::vector<std::u16string> columns;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<ICustomizationTypedField> typed;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(KxIidOf<ICustomizationTypedField>(), reinterpret_cast<void**>(&typed));
    }
    CComPtr<IDispatch> field;
    if (typed) typed->get_Field(&field);
    CComPtr<ICustomizationField> known;
    if (field) field.QueryInterface(&known);
    kxtest::OutBstr column;
    if (known) known->get_ColumnName(&column);
    // If one of the steps above fails, the item still gets an entry, "<no field>", so a broken
    // item shows in the comparison and does not shorten the result.
    columns.push_back(known ? column.Text() : u"<no field>");
  }
  return columns;
}

}  // namespace typestest
