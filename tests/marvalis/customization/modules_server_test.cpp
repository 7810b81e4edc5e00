// The modules section asking the server for its own section text over the logged-in server link
// and the loopback test server.
#include <gtest/gtest.h>

#include "customization/modules_section.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/modules_text.h"

namespace {

// Checks how the modules section loads its text: an empty VARIANT makes it ask the loopback
// server, while a text is parsed on the spot. SetUp gives each test a fresh section bound to the
// logged-in link and its project key. A test that needs the server queues the answer before
// calling LoadSection, then looks at the digest, a module or the recorded calls to see what the
// load changed.
class ModulesServerTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    LoggedInServerLinkTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here
    // before the link is used.
    if (HasFatalFailure()) return;
    CComObject<CCustomizationModules>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationModules>::CreateInstance(&made), S_OK);
    modules_ = made;
    ASSERT_EQ(modules_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
  }
  void TearDown() override {
    // The section was initialized with the server link, so it is released before the base class
    // takes the link down.
    modules_.Release();
    LoggedInServerLinkTest::TearDown();
  }
  // The answer record of the whole customization with the given items.
  static std::string Answer(const kx::test::RecordItems& items) {
    return KxToUtf8(kx::test::WriteWithCFRec(items));
  }
  // A failed look-up is recorded but does not stop the test, so a caller that dereferences the
  // result depends on the module being there.
  CComPtr<IModule> Module(LONG id) {
    CComPtr<IModule> module;
    EXPECT_EQ(modules_->get_Module(id, &module), S_OK);
    return module;
  }

  CComPtr<CComObject<CCustomizationModules>> modules_;
};

TEST_F(ModulesServerTest, AnEmptyKindAsksForTheModulesAloneAndReadsTheAnswer) {
  Server().Enqueue("GetProjectCustomizationData",
                   kxtest::TextAnswer(Answer({{u"Modules", kxtest::ModulesSectionText(
                                                              u"srv-1", {{u"3", u"Lab", u"{L}", u"", u"8", u"1"}})}})));
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(modules_->LoadSection(empty), S_OK);
  const auto calls = Server().CallsOf("GetProjectCustomizationData");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].arguments.empty());
  // The first argument is itself a record in UTF-8. Its single item, Modules with an empty value,
  // shows that no other kind was requested.
  CFRec request(KxFromUtf8(calls[0].arguments[0].value).c_str());
  ASSERT_EQ(request.ReadRecord(), 1);
  EXPECT_EQ(kx::test::ItemsOf(request), (kx::test::RecordItems{{u"Modules", u""}}));
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"srv-1"));
  kxtest::OutBstr name;
  ASSERT_EQ(Module(3)->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Lab");
}

TEST_F(ModulesServerTest, AnAnswerWithoutTheModulesChangesNothing) {
  ASSERT_EQ(modules_->LoadSection(CBstr(kxtest::ModulesSectionText(u"d1", {{u"3", u"Lab", u"", u"", u"8", u"1"}}).c_str())),
            S_OK);
  // The answer is valid but holds only Fields, so the load succeeds while digest d1 and module 3
  // stay.
  Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(Answer({{u"Fields", u"x"}})));
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(modules_->LoadSection(empty), S_OK);
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"d1"));
  EXPECT_TRUE(Module(3));
}

TEST_F(ModulesServerTest, AServerFailureIsTheSectionsError) {
  Server().Enqueue("GetProjectCustomizationData", {.packets = {kxtest::ErrorAnswer(1234, "no modules today")}});
  VARIANT empty;
  VariantInit(&empty);
  const HRESULT hr = modules_->LoadSection(empty);
  EXPECT_TRUE(FAILED(hr));
  // GetErrorInfo hands its reference to the caller, hence the Release once the description is
  // read.
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_TRUE(info);
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  EXPECT_NE(kxtest::TakeText(text).find(u"no modules today"), std::u16string::npos);
  // No text was read in this test, so the digest is still that of an unloaded section.
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"@$@"));
}

TEST_F(ModulesServerTest, OtherKindsAreRefusedAndATextIsParsed) {
  // A number is neither empty nor a text. The cast names the VARIANT form of LoadSection, which is
  // also called with a CBstr.
  EXPECT_EQ(modules_->LoadSection(static_cast<const VARIANT&>(_variant_t(static_cast<LONG>(1)))), E_INVALIDARG);
  const _variant_t text(kxtest::ModulesSectionText(u"d7", {{u"4", u"Four", u"", u"", u"8", u"1"}}).c_str());
  ASSERT_EQ(modules_->LoadSection(static_cast<const VARIANT&>(text)), S_OK);
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"d7"));
  EXPECT_TRUE(Server().CallsOf("GetProjectCustomizationData").empty());
  // The contract's load: an empty text changes nothing.
  ASSERT_EQ(modules_->LoadSection(CBstr()), S_OK);
  EXPECT_EQ(modules_->GetDigest(), CBstr(u"d7"));
}

}  // namespace
