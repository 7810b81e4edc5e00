// The root as the project data makes it through the installed maker: one root per project, loaded
// once, and its project-close step when the project data shuts down.
#include "connection/project_data.h"
#include "customization_fixture.h"
#include "customization_modules.h"
#include "support/link_answers.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"

namespace custtest {
namespace {

using kxtest::kNotInitialized;

class CustomizationProjectDataTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
  }

  // Through the project data: one root made and loaded for both callers, then the project's close
  // under the client type; whether the root answers its getters afterwards.
  void CloseUnder(const char16_t* clientType, bool released) {
    Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(""));
    ProjectDataRef data;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
    CComPtr<IProjectCustomization> first, second;
    ASSERT_EQ(data->GetCustomization(ServerLink(), &first), S_OK);
    ASSERT_EQ(data->GetCustomization(ServerLink(), &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Server().CallsOf("GetProjectCustomizationData").size(), 1u);

    SetClientType(clientType);
    data->Shutdown();
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(first->GetDispatch(&dispatch), S_OK);
    CComPtr<ICustomization> customization;
    ASSERT_EQ(dispatch.QueryInterface(&customization), S_OK);
    CComPtr<ICustomizationModules> modules;
    if (released) {
      EXPECT_EQ(customization->get_Modules(&modules), kNotInitialized);
      EXPECT_EQ(TakeErrorDescription(), u"Unexpected Error : error code has no string attached");
    } else {
      EXPECT_EQ(customization->get_Modules(&modules), S_OK);
      EXPECT_NE(modules, nullptr);
    }
  }

  kxtest::SeamGuards seams_;
};

TEST_F(CustomizationProjectDataTest, AProjectClosedByAUserInterfaceClientReleasesItsRoot) {
  CloseUnder(u"Zenthra Client UI", true);
}

TEST_F(CustomizationProjectDataTest, AProjectClosedByTheDefaultClientLeavesItsRootUsable) {
  CloseUnder(u"Marvalis", false);
}

}  // namespace
}  // namespace custtest
