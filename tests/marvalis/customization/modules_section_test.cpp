// The modules section: reading its section text, the collection's members by module id, the module
// objects and the changes text.
#include "customization/modules_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customization/module_item.h"
#include "support/marvalis/modules_text.h"
#include "framework/list.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/seam_guard.h"

namespace {

using kxtest::ModuleRow;

// The columns are id, name, GUID, description, mask and order. Ids are out of order and 7 comes
// twice with other values, so sorting and duplicates show. A mask is hex text with group 0 in the
// highest bit of the first digit: "8" is group 0, "A" (1010) is groups 0 and 2, and "00000001" is
// group 31.
const std::vector<ModuleRow> kModuleRows = {
    {u"7", u"Defects", u"{G-7}", u"The defects", u"A", u"3"},
    {u"2", u"Requirements", u"{G-2}", u"The requirements", u"8", u"1"},
    {u"7", u"Second seven", u"{G-X}", u"", u"F", u"9"},
    {u"40", u"Test Lab", u"{G-40}", u"Runs", u"00000001", u"2"},
};

// Every test starts from the rows above under digest d1, with no module updated.
class ModulesSectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The list maker is a global hook and must be set before a test asks the section for a list.
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    CComObject<CCustomizationModules>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationModules>::CreateInstance(&made), S_OK);
    // CreateInstance gives an object with a reference count of zero. This assignment takes the
    // first reference, which then keeps the section alive for the test.
    modules_ = made;
    ASSERT_EQ(modules_->ParseSectionText(kxtest::ModulesSectionText(u"d1", kModuleRows).c_str()), S_OK);
  }

  // Reads the ids through the list that callers get. Its items count from 1, and each must be a
  // VT_I4 before lVal is read from it.
  std::vector<LONG> Ids() {
    CComPtr<IList> list;
    EXPECT_EQ(modules_->get_Modules(&list), S_OK);
    std::vector<LONG> ids;
    if (!list) return ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      EXPECT_EQ(item.vt, VT_I4);
      ids.push_back(item.lVal);
    }
    return ids;
  }
  CComPtr<IModule> Module(LONG id) {
    CComPtr<IModule> module;
    EXPECT_EQ(modules_->get_Module(id, &module), S_OK);
    return module;
  }
  std::u16string Name(LONG id) {
    kxtest::OutBstr name;
    EXPECT_EQ(modules_->get_Name(id, &name), S_OK);
    return name.Text();
  }
  static VARIANT_BOOL Updated(IModule* module) {
    // Starts at 2, which no getter should answer, so a call that leaves the value unwritten is
    // noticed. Tests compare the result with 1 and not with VARIANT_TRUE, which is -1.
    VARIANT_BOOL updated = 2;
    EXPECT_EQ(module->get_Updated(&updated), S_OK);
    return updated;
  }
  std::u16string Changes() {
    BSTR text = nullptr;
    EXPECT_EQ(modules_->GetChangesText(&text), S_OK);
    return kxtest::TakeText(text, kxtest::kNull);
  }

  // Declared before modules_ and so destroyed after it: the section is released while the guard
  // still exists.
  kxtest::SeamGuards seams_;
  CComPtr<CComObject<CCustomizationModules>> modules_;
};

TEST_F(ModulesSectionTest, RowsAreReadAtTheirColumnPositionsAndTheFirstOfAnIdIsKept) {
  // The order is that of the numbers; as text, "40" would come before "7". Four rows give three
  // modules because the second row with id 7 is dropped.
  EXPECT_EQ(Ids(), (std::vector<LONG>{2, 7, 40}));
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"d1"));
  CComPtr<IModule> seven = Module(7);
  LONG number = 0;
  ASSERT_EQ(seven->get_ID(&number), S_OK);
  EXPECT_EQ(number, 7);
  ASSERT_EQ(seven->get_Order(&number), S_OK);
  EXPECT_EQ(number, 3);
  // Pairs a getter with its expected text, so one loop covers all text members. The dropped row
  // differs in each of them, which would show if it had won.
  struct Text {
    HRESULT (IModule::*get)(BSTR*);
    const char16_t* expected;
  };
  for (const Text& t : {Text{&IModule::get_Name, u"Defects"}, Text{&IModule::get_GUID, u"{G-7}"},
                        Text{&IModule::get_Description, u"The defects"}, Text{&IModule::get_Visible, u"A"}}) {
    kxtest::OutBstr value;
    ASSERT_EQ((seven.p->*t.get)(&value), S_OK);
    EXPECT_EQ(value.Text(), t.expected);
  }
  // Values set by the load do not mark a module as updated.
  EXPECT_EQ(Updated(seven), 0);
}

TEST_F(ModulesSectionTest, AnUnknownIdAnswersSFalseAndAnEmptyValue) {
  CComPtr<IModule> module;
  EXPECT_EQ(modules_->get_Module(99, &module), S_FALSE);
  EXPECT_FALSE(module);
  kxtest::OutBstr text;
  EXPECT_EQ(modules_->get_Name(99, &text), S_FALSE);
  EXPECT_TRUE(text.IsNull());
  EXPECT_EQ(modules_->get_GUID(99, &text), S_FALSE);
  EXPECT_EQ(modules_->get_Description(99, &text), S_FALSE);
  // The out values start as something else on purpose: an unknown id must also reset them to 0,
  // VARIANT_FALSE or null, since S_FALSE passes a SUCCEEDED check and the caller may go on to use
  // them.
  LONG visible = 5;
  EXPECT_EQ(modules_->get_Visible(99, &visible), S_FALSE);
  EXPECT_EQ(visible, 0);
  VARIANT_BOOL seen = VARIANT_TRUE;
  EXPECT_EQ(modules_->get_IsVisibleForGroup(99, _variant_t(static_cast<LONG>(2)), &seen), S_FALSE);
  EXPECT_EQ(seen, VARIANT_FALSE);
  EXPECT_EQ(modules_->put_Name(99, kxtest::Bstr(u"x")), S_FALSE);
  EXPECT_EQ(modules_->put_Visible(99, 1), S_FALSE);
  EXPECT_EQ(modules_->put_IsVisibleForGroup(99, _variant_t(static_cast<LONG>(2)), VARIANT_TRUE), S_FALSE);
  CComPtr<IList> groups;
  EXPECT_EQ(modules_->get_VisibleForGroups(99, &groups), S_FALSE);
  EXPECT_FALSE(groups);
  // The puts on an unknown id created no module and left nothing to send.
  EXPECT_EQ(Changes(), u"");
}

TEST_F(ModulesSectionTest, VisibleIsTheMaskAsANumber) {
  LONG visible = 0;
  ASSERT_EQ(modules_->get_Visible(7, &visible), S_OK);
  // Bit n of the number is group n, the reverse of the hex text: groups 0 and 2 give 1 + 4 = 5.
  EXPECT_EQ(visible, 5);  // "A": groups 0 and 2
  // Putting the number the mask already stands for is no change, so the module is not marked.
  ASSERT_EQ(modules_->put_Visible(7, 5), S_OK);
  EXPECT_EQ(Updated(Module(7)), 0);
  ASSERT_EQ(modules_->get_Visible(40, &visible), S_OK);
  // Group 31 falls on the sign bit, so the LONG is negative; test it by its bits and not with a
  // comparison to zero.
  EXPECT_EQ(visible, 1 << 31);  // group 31
  // The number's bits go into groups 0 up to its highest set bit; higher groups keep their state.
  ASSERT_EQ(modules_->put_Visible(7, 2), S_OK);
  kxtest::OutBstr mask;
  ASSERT_EQ(Module(7)->get_Visible(&mask), S_OK);
  EXPECT_EQ(mask.Text(), u"6");
  EXPECT_EQ(Updated(Module(7)), 1);
}

TEST_F(ModulesSectionTest, GroupBitsByNumberNeedNoGroupsSection) {
  struct Case {
    VARIANT group;
    VARIANT_BOOL expected;
  };
  // Built by hand to fix the variant types: a group number is accepted as VT_I2 and as VT_I4.
  VARIANT two;
  VariantInit(&two);
  two.vt = VT_I2;
  two.iVal = 2;
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_I4;
  one.lVal = 1;
  // Module 7 has the mask "A", so group 2 sees it and group 1 does not.
  for (const Case& c : {Case{two, VARIANT_TRUE}, Case{one, VARIANT_FALSE}}) {
    VARIANT_BOOL seen = 2;
    ASSERT_EQ(modules_->get_IsVisibleForGroup(7, c.group, &seen), S_OK);
    EXPECT_EQ(seen, c.expected);
  }
  ASSERT_EQ(modules_->put_IsVisibleForGroup(7, one, VARIANT_TRUE), S_OK);
  ASSERT_EQ(modules_->put_IsVisibleForGroup(7, two, VARIANT_FALSE), S_OK);
  kxtest::OutBstr mask;
  ASSERT_EQ(Module(7)->get_Visible(&mask), S_OK);
  // From 1010, setting group 1 gives 1110 and clearing group 2 gives 1100, which is "C".
  EXPECT_EQ(mask.Text(), u"C");
  EXPECT_EQ(Updated(Module(7)), 1);
}

TEST_F(ModulesSectionTest, AGroupThatCannotBeResolvedIsRefused) {
  VARIANT_BOOL seen = VARIANT_TRUE;
  // A double is refused and not rounded to a group number, and the out value is still reset to
  // VARIANT_FALSE.
  const HRESULT hr = modules_->get_IsVisibleForGroup(7, _variant_t(1.5), &seen);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x800413EC));  // 5100
  EXPECT_EQ(seen, VARIANT_FALSE);
  // Through dispatch the same failure arrives as an exception that also carries the description.
  // Without the ADD_FAILURE a call that did not throw would pass unnoticed.
  try {
    KxDispatchCall(modules_, u"IsVisibleForGroup", DISPATCH_PROPERTYGET, {_variant_t(static_cast<LONG>(7)), _variant_t(2.5)});
    ADD_FAILURE() << "a double is no group";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), static_cast<HRESULT>(0x800413EC));
    EXPECT_EQ(kxtest::Text(error.Description()), u"Failed to find user group.");
  }
}

TEST_F(ModulesSectionTest, TextPutsCompareTrimmedWithoutCase) {
  // Each entry names the put on the section, the getter on the module and a text that differs from
  // the loaded one only in letter case and outer white space.
  struct Put {
    const char* name;
    HRESULT (CCustomizationModules::*put)(LONG, BSTR);
    HRESULT (IModule::*get)(BSTR*);
    const char16_t* same;
  };
  const Put puts[] = {
      {"Name", &CCustomizationModules::put_Name, &IModule::get_Name, u"  dEFECTS\t"},
      {"GUID", &CCustomizationModules::put_GUID, &IModule::get_GUID, u" {g-7} "},
      {"Description", &CCustomizationModules::put_Description, &IModule::get_Description, u"THE DEFECTS "},
  };
  for (const Put& p : puts) {
    SCOPED_TRACE(p.name);
    CComPtr<IModule> module = Module(7);
    // All three entries work on module 7, so the mark left by the previous round has to be cleared
    // before this one can show that an equal text sets none.
    ASSERT_EQ(module->put_Updated(VARIANT_FALSE), S_OK);
    kxtest::OutBstr before, after;
    ASSERT_EQ((module.p->*p.get)(&before), S_OK);
    ASSERT_EQ((modules_.p->*p.put)(7, kxtest::Bstr(p.same)), S_OK);
    ASSERT_EQ((module.p->*p.get)(&after), S_OK);
    // An equal text is dropped and not stored, so a correction of letter case alone does not take
    // effect.
    EXPECT_EQ(after.Text(), before.Text());
    EXPECT_EQ(Updated(module), 0);
    ASSERT_EQ((modules_.p->*p.put)(7, kxtest::Bstr(u" Other ")), S_OK);
    ASSERT_EQ((module.p->*p.get)(&after), S_OK);
    EXPECT_EQ(after.Text(), u" Other ");  // stored as given
    EXPECT_EQ(Updated(module), 1);
  }
}

TEST_F(ModulesSectionTest, ModulePutsMarkUpdatedAsOne) {
  CComPtr<IModule> module = Module(2);
  ASSERT_EQ(module->put_Order(4), S_OK);
  VARIANT_BOOL updated = 2;
  ASSERT_EQ(module->get_Updated(&updated), S_OK);
  // The getter answers 1 and not VARIANT_TRUE, so code that compares with VARIANT_TRUE would miss
  // an updated module. Test for non-zero.
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(module, u"Updated", DISPATCH_PROPERTYGET)), u"true");
  // Passing the getter's own 1 back to put_Updated clears the mark, so the value cannot be copied
  // from one module to another as it is.
  ASSERT_EQ(module->put_Updated(static_cast<VARIANT_BOOL>(1)), S_OK);  // only VARIANT_TRUE sets it
  EXPECT_EQ(Updated(module), 0);
  ASSERT_EQ(module->put_Updated(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Updated(module), 1);
  ASSERT_EQ(module->put_Updated(VARIANT_FALSE), S_OK);
  ASSERT_EQ(module->put_VisibleForGroup(9, VARIANT_TRUE), S_OK);
  kxtest::OutBstr mask;
  ASSERT_EQ(module->get_Visible(&mask), S_OK);
  // Module 2 starts with "8", group 0 alone. Each digit holds four groups, so group 9 is the
  // second bit of the third digit: 1000 0000 0100.
  EXPECT_EQ(mask.Text(), u"804");  // widened to hold group 9
  EXPECT_EQ(Updated(module), 1);
  // A group not yet committed (negative id) and one beyond the masks' room have no bit: refused
  // with 1002, the mask as it was.
  for (LONG group : {-1, -12, 512}) {
    // The refusal is an error and not S_FALSE, and the mask is read again to show that it was
    // neither widened nor cut.
    EXPECT_EQ(module->put_VisibleForGroup(group, VARIANT_TRUE), static_cast<HRESULT>(0x800403EA)) << group;
    ASSERT_EQ(module->get_Visible(&mask), S_OK);
    EXPECT_EQ(mask.Text(), u"804");
  }
}

TEST_F(ModulesSectionTest, ChangesTextHoldsUpdatedModulesInIdOrderWithoutOrder) {
  EXPECT_EQ(Changes(), u"");
  EXPECT_FALSE(modules_->IsAnyModuleUpdated());
  // Module 40 is changed first and module 2 second, yet 2 comes first below: the text follows the
  // ids and not the order of the changes.
  ASSERT_EQ(Module(40)->put_Order(1), S_OK);
  ASSERT_EQ(modules_->put_Name(2, kxtest::Bstr(u"Reqs")), S_OK);
  EXPECT_TRUE(modules_->IsAnyModuleUpdated());
  const std::u16string text = Changes();
  CFRec records(text.c_str());
  ASSERT_EQ(records.ReadRecord(), 1);
  // An updated module is sent with its unchanged fields too, not only with the name that was put.
  EXPECT_EQ(kx::test::ItemsOf(records), (kx::test::RecordItems{{u"MD_ID", u"2"},
                                                                {u"MD_NAME", u"Reqs"},
                                                                {u"MD_GUID", u"{G-2}"},
                                                                {u"MD_DESC", u"The requirements"},
                                                                {u"MD_VISIBLE", u"8"}}));
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(records.GetValue(u"MD_ID")), u"40");
  // The order is what marked module 40, but it is not sent: the record is there without the value
  // that changed.
  EXPECT_FALSE(records.IsAttribute(u"MD_ORDER"));
  // Module 7 was not touched, so no third record follows.
  EXPECT_EQ(records.ReadRecord(), 0);
  EXPECT_EQ(modules_->GetChangesText(nullptr), E_POINTER);
}

TEST_F(ModulesSectionTest, AnEmptyDataKeepsTheModulesAndTakesTheDigest) {
  // The last argument leaves out the column record, so there is no data at all. That means nothing
  // new: the modules stay and only the digest moves on to d2.
  ASSERT_EQ(modules_->ParseSectionText(kxtest::ModulesSectionText(u"d2", {}, false).c_str()), S_OK);
  EXPECT_EQ(Ids(), (std::vector<LONG>{2, 7, 40}));
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"d2"));
  // A column record without rows is data: the section is emptied.
  ASSERT_EQ(modules_->ParseSectionText(kxtest::ModulesSectionText(u"d3", {}).c_str()), S_OK);
  EXPECT_EQ(Ids(), std::vector<LONG>());
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"d3"));
}

TEST_F(ModulesSectionTest, AFailedParseLeavesTheSectionAsItWas) {
  // Held from before the failed loads, with a local change, to show below that both the object and
  // the change survive.
  CComPtr<IModule> kept = Module(7);
  ASSERT_EQ(kept->put_Name(kxtest::Bstr(u"Changed")), S_OK);
  // This text is well formed in spite of its name and serves for the successful reload at the end.
  // Only the copy built from its data below is malformed.
  std::u16string broken = kxtest::ModulesSectionText(u"d9", {{u"5", u"Five", u"", u"", u"8", u"1"}});
  CFRec section(broken.c_str());
  ASSERT_EQ(section.ReadRecord(), 1);
  std::u16string data = section.GetValue(u"DATA");
  // The good row for module 5 comes first, so a parser that stored rows as it read them would
  // leave 5 in the section after the failure.
  data += u"{\r\nX:\"unterminated";  // a malformed row after a good one
  const std::u16string malformed = kx::test::WriteWithCFRec({{u"DIGEST", u"d9"}, {u"DATA", data}});
  struct Case {
    std::u16string text;
    HRESULT expected;
  };
  for (const Case& c : {Case{u"", E_INVALIDARG}, Case{u"no record", E_INVALIDARG},
                        Case{malformed, static_cast<HRESULT>(0x800413EC)}}) {
    EXPECT_EQ(modules_->ParseSectionText(c.text.c_str()), c.expected) << kxtest::Utf8(kxtest::Bstr(c.text));
    EXPECT_EQ(Ids(), (std::vector<LONG>{2, 7, 40}));
    EXPECT_EQ(modules_->GetDigest(), CBstr(u"d1"));
    // It must be the same object and not an equal one, or callers holding a module would be cut
    // off from the section by a failed load.
    EXPECT_TRUE(Module(7).IsEqualObject(kept));
    EXPECT_EQ(Name(7), u"Changed");
  }
  // A successful reload replaces the modules; objects handed out before stay usable.
  ASSERT_EQ(modules_->ParseSectionText(broken.c_str()), S_OK);
  // The successful reload also discards the local change in the section: module 7 is gone, and its
  // new name lives on only in the object held here.
  EXPECT_EQ(Ids(), std::vector<LONG>{5});
  kxtest::OutBstr name;
  ASSERT_EQ(kept->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Changed");
}

TEST_F(ModulesSectionTest, LateBoundMembersByModuleId) {
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(modules_, u"Name", DISPATCH_PROPERTYGET, {_variant_t(static_cast<LONG>(40))})), u"Test Lab");
  // The module id comes first and the value last, and the member name is found in any letter case.
  // 3 sets groups 0 and 1, and the same number is read back.
  KxDispatchCall(modules_, u"visible", DISPATCH_PROPERTYPUT, {_variant_t(static_cast<LONG>(2)), _variant_t(static_cast<LONG>(3))});
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(modules_, u"Visible", DISPATCH_PROPERTYGET, {_variant_t(static_cast<LONG>(2))})), u"3");
  _variant_t ids = KxDispatchCall(modules_, u"Modules", DISPATCH_PROPERTYGET);
  // A late-bound caller gets the id list as an object, so the type is checked before pdispVal is
  // used.
  ASSERT_EQ(ids.vt, VT_DISPATCH);
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(ids.pdispVal, u"Count", DISPATCH_PROPERTYGET)), u"3");
}

}  // namespace
