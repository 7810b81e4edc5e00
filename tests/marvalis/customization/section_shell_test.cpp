// The section shells: they keep their digests and their last text, have no changes, and the
// risk-based testing shell lets a commit through.
#include <gtest/gtest.h>

#include "customization/section_shell.h"
#include "customization/section_text.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"

namespace {

typedef CustomizationSectionId Id;

// The object member holds the reference that keeps the shell alive; section is a plain pointer and
// must not be used after object is released.
struct Shell {
  CComPtr<IUnknown> object;
  CCustomizationSection* section = nullptr;
};

// EXPECT is used because ASSERT cannot appear in a function that returns a value. After a failure
// the caller still gets the Shell, so its pointers may be null.
Shell MakeShell(Id id) {
  Shell shell;
  EXPECT_EQ(Global::MakeCustomizationShell(id, &shell.object, &shell.section), S_OK);
  return shell;
}

std::u16string Digest(CCustomizationSection& section, const char16_t* name) {
  CCustomizationPartDigest* holder = section.DigestHolder(name);
  return holder ? std::u16string(holder->GetDigest().GetString()) : u"<none>";
}

TEST(SectionShellTest, AShellKeepsTheDigestOfEachTextAndHasNoChanges) {
  Shell shell = MakeShell(Id::kFields);
  ASSERT_NE(shell.section, nullptr);
  // "@$@" is what a holder gives before any text is loaded, and again after InitializeSection. The
  // name is matched in any letter case.
  EXPECT_EQ(Digest(*shell.section, u"Fields"), u"@$@");
  EXPECT_EQ(Digest(*shell.section, u"fields"), u"@$@");
  EXPECT_EQ(Digest(*shell.section, u"Lists"), u"<none>");

  ASSERT_EQ(shell.section->LoadSection(Global::MakeSectionText(u"F1", u"")), S_OK);
  EXPECT_EQ(Digest(*shell.section, u"Fields"), u"F1");
  // An empty text changes nothing.
  ASSERT_EQ(shell.section->LoadSection(CBstr()), S_OK);
  EXPECT_EQ(Digest(*shell.section, u"Fields"), u"F1");
  // A text without a record, and a malformed one, fail and keep the digest.
  EXPECT_EQ(shell.section->LoadSection(CBstr(u"no record")), static_cast<HRESULT>(0x800413EC));
  // F2 can already be read before this record breaks off. That F1 is still there afterwards shows
  // that a failed load does not take over part of a text.
  EXPECT_EQ(shell.section->LoadSection(CBstr(u"{DIGEST:F2,")), static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(Digest(*shell.section, u"Fields"), u"F1");

  // Both outs start with the opposite of the expected answer, so a shell that left them untouched
  // would fail here.
  bool changed = true;
  EXPECT_EQ(shell.section->IsSectionChanged(changed), S_OK);
  EXPECT_FALSE(changed);
  CBstr changes(u"stale");
  EXPECT_EQ(shell.section->GetChangesText(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());

  // Initialising drops the data.
  ASSERT_EQ(shell.section->InitializeSection(CRemApiLinkXPtr(), CBstr(u"h@@d@@p")), S_OK);
  EXPECT_EQ(Digest(*shell.section, u"Fields"), u"@$@");
}

TEST(SectionShellTest, ThePermissionsShellKeepsTheDigestsOfBothItsItems) {
  Shell shell = MakeShell(Id::kPermissions);
  CFRec record;
  record.AddItem(u"Fields", Global::MakeSectionText(u"F", u""));
  record.AddItem(u"Tables", Global::MakeSectionText(u"T9", u""));
  record.AddItem(u"TransitionsRules", Global::MakeSectionText(u"R4", u""));
  ASSERT_EQ(shell.section->LoadSection(record.GetRecordString()), S_OK);
  EXPECT_EQ(Digest(*shell.section, u"Tables"), u"T9");
  EXPECT_EQ(Digest(*shell.section, u"TransitionsRules"), u"R4");
  EXPECT_EQ(Digest(*shell.section, u"Fields"), u"<none>");

  // A record with only one of them changes only that one.
  CFRec second;
  second.AddItem(u"TransitionsRules", Global::MakeSectionText(u"R5", u""));
  ASSERT_EQ(shell.section->LoadSection(second.GetRecordString()), S_OK);
  // T9 comes from the first load: an item absent from the second record keeps its digest rather
  // than going back to "@$@".
  EXPECT_EQ(Digest(*shell.section, u"Tables"), u"T9");
  EXPECT_EQ(Digest(*shell.section, u"TransitionsRules"), u"R5");
  EXPECT_EQ(shell.section->LoadSection(CBstr(u"{Tables:")), static_cast<HRESULT>(0x800413EC));
}

TEST(SectionShellTest, ShellsOfferNoneOfTheirSectionsInterfacesButHaveNothingToCommit) {
  for (Id id : {Id::kLists, Id::kUsers, Id::kActions, Id::kRBT}) {
    SCOPED_TRACE(static_cast<int>(id));
    Shell shell = MakeShell(id);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(shell.object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    CComPtr<ICustomizationInternal> internal;
    ASSERT_EQ(shell.object->QueryInterface(KxIidOf<ICustomizationInternal>(), reinterpret_cast<void**>(&internal)),
              S_OK);
    // The out parameter starts as a non-null string to show that GetChangesText sets it to null,
    // which is an empty BSTR. The call must not free the old value, because the test still owns it
    // through stale and frees it below.
    BSTR stale = SysAllocString(u"stale");
    BSTR text = stale;
    EXPECT_EQ(internal->GetChangesText(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    SysFreeString(stale);
  }
}

TEST(SectionShellTest, TheRiskBasedTestingShellLetsACommitThrough) {
  Shell shell = MakeShell(Id::kRBT);
  CComPtr<ICustomizationRBTInternal> rbt;
  ASSERT_EQ(shell.object->QueryInterface(KxIidOf<ICustomizationRBTInternal>(), reinterpret_cast<void**>(&rbt)), S_OK);
  // Starts as false so that the true below must come from the call.
  VARIANT_BOOL valid = VARIANT_FALSE;
  EXPECT_EQ(rbt->ValidateForCommit(&valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_EQ(rbt->ValidateForCommit(nullptr), E_POINTER);
  // What needs the settings fails clearly.
  EXPECT_EQ(rbt->SetUpdated(VARIANT_TRUE), E_NOTIMPL);
  kxtest::OutBstr policy;
  EXPECT_EQ(rbt->GetTestingPolicyText(&policy), E_NOTIMPL);
  // Its load takes a text.
  VARIANT text;
  text.vt = VT_BSTR;
  // The variant owns this string and VariantClear frees it, so LoadSection must not free it or
  // keep the pointer.
  text.bstrVal = SysAllocString(Global::MakeSectionText(u"R1", u"").GetString());
  EXPECT_EQ(rbt->LoadSection(text), S_OK);
  VariantClear(&text);
  // The text went in through the RBT interface and its digest is read through the section
  // contract, so both must work on the same state.
  EXPECT_EQ(Digest(*shell.section, u"RBT"), u"R1");
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 1;
  // A variant of type VT_I4 is refused rather than converted to text. It owns no memory, so it
  // needs no VariantClear.
  EXPECT_EQ(rbt->LoadSection(number), E_INVALIDARG);
}

}  // namespace
