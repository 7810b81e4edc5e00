/*
 * Checks the life of the one global context: SetGlobalZnContext installs it, GetGlobalZnContext
 * hands it out as a counted reference, and SharedUiModuleEnd or installing null lets it go.
 * Without a context the getter answers null and writes a warning. The context outlives a test
 * unless removed, so each test that installs one also removes it.
 */
#include "ui/context/global_zn_context.h"

#include <gtest/gtest.h>

#include "support/debug_output_capture.h"
#include "support/qt/global_context_double.h"
#include "ui/ui_module.h"

namespace {

constexpr char16_t kWarning[] = u"Warning: global Zn context is not initialized!";

TEST(GlobalZnContext, WithoutAContextEveryCallerGetsNullAndAWarning) {
  kx::test::DebugOutputCapture output;
  EXPECT_EQ(GetGlobalZnContext(), nullptr);
  EXPECT_EQ(GetGlobalZnContext(), nullptr);
  // Two calls give two warnings: the first does not silence the second.
  EXPECT_EQ(output.Lines(), (std::vector<std::u16string>{kWarning, kWarning}));
}

TEST(GlobalZnContext, AnInstalledContextIsHandedOutCountedUntilTheModuleEnd) {
  CComPtr<kxtest::GlobalContextDouble> context = kxtest::MakeFake<kxtest::GlobalContextDouble>();
  SharedUiModuleStart();
  SetGlobalZnContext(context);
  {
    kx::test::DebugOutputCapture output;
    CComPtr<ISealedGlobalZnContext> got = GetGlobalZnContext();
    EXPECT_EQ(got.p, static_cast<ISealedGlobalZnContext*>(context.p));
    got->SetContextText(u"shared");
    EXPECT_EQ(context->GetContextText(), u"shared");
    EXPECT_TRUE(output.Lines().empty());
    // Asked for by its interface id, the context answers it.
    CComPtr<ISealedGlobalZnContext> asked;
    EXPECT_EQ(got->QueryInterface(&asked), S_OK);
  }
  // The module's reference and ours.
  EXPECT_EQ(context.p->AddRef(), 3u);
  context.p->Release();
  SharedUiModuleEnd();
  EXPECT_EQ(context.p->AddRef(), 2u);
  context.p->Release();
  kx::test::DebugOutputCapture output;
  EXPECT_EQ(GetGlobalZnContext(), nullptr);
  EXPECT_TRUE(output.Saw(kWarning));
}

TEST(GlobalZnContext, InstallingNullRemovesTheContext) {
  CComPtr<kxtest::GlobalContextDouble> context = kxtest::MakeFake<kxtest::GlobalContextDouble>();
  SetGlobalZnContext(context);
  SetGlobalZnContext(nullptr);
  kx::test::DebugOutputCapture output;
  EXPECT_EQ(GetGlobalZnContext(), nullptr);
}

}  // namespace
