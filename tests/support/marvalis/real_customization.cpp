/*
 * Loads a project's customization root from section texts by queueing them as the server's answer
 * and then going through the project data. The answer has to be queued before the call that
 * requests it.
 */
#include "real_customization.h"

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "customization/customization.h"
#include "kx/codepage.h"
#include "support/cfrec_items.h"
#include "support/link_answers.h"

namespace kxtest {

namespace {

void AnswerSections(ProtocolServer& server, const CustomizationSectionTexts& sections) {
  server.Enqueue("GetProjectCustomizationData", TextAnswer(KxToUtf8(kx::test::WriteWithCFRec(sections))));
}

}  // namespace

void LoadRealCustomization(ProtocolServer& server, const CRemApiLinkXPtr& link, const CustomizationSectionTexts& sections,
                           SeamGuards& seams, CComPtr<IDispatch>& customization) {
  // Emptied first, so a failed step below leaves the caller with null instead of an earlier root.
  customization.Release();
  // Must precede GetCustomization, which makes the root through whichever maker is installed.
  seams.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
  AnswerSections(server, sections);
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(link, data), S_OK);
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data->GetCustomization(link, &root), S_OK);
  ASSERT_EQ(root->GetDispatch(&customization), S_OK);
}

void ReloadRealCustomization(ProtocolServer& server, ICustomization* customization,
                             const CustomizationSectionTexts& sections) {
  // Checked before queueing, so a null root leaves no unused answer behind.
  ASSERT_NE(customization, nullptr);
  AnswerSections(server, sections);
  ASSERT_EQ(customization->Load(), S_OK);
}

}  // namespace kxtest
