// The real customization root of a logged-in link's project, loaded from section texts: the test
// names the sections it needs with their texts as the server sends them (UsersSectionText,
// GroupsSectionText, ... of this folder), the loopback server answers the root's load request
// with them, and the root is made as a connection makes it, by the project data through the
// production maker. Sections the test leaves out stay empty, as after a load that brought none.
//
//   kxtest::SeamGuards seams;
//   CComPtr<ICustomization3> customization;
//   kxtest::LoadRealCustomization(Server(), ServerLink(), {{u"Groups", groups}}, seams, customization);
//   if (HasFatalFailure()) return;
//
// The production maker stays installed while `seams` lives; the root stays in the project data
// until the project leaves the map. Every step is checked; a failed one is a fatal test failure.
// ReloadRealCustomization loads the root again from other texts, as a client's Load does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "connection/server_link.h"
#include "customization_root.h"
#include "kx/com/comptr.h"
#include "support/seam_guard.h"
#include "support/server/protocol_server.h"

namespace kxtest {

// A section's name in the customization record ("Groups", "Users", "Fields", ...) and its text.
using CustomizationSectionTexts = std::vector<std::pair<std::u16string, std::u16string>>;

// The customization interface of the root of the link's project, or nothing after a failure.
void LoadRealCustomization(ProtocolServer& server, const CRemApiLinkXPtr& link, const CustomizationSectionTexts& sections,
                           SeamGuards& seams, CComPtr<IDispatch>& customization);

// The same, asked for the customization interface `I` (ICustomization3, ICustomization7, ...).
template <class I>
void LoadRealCustomization(ProtocolServer& server, const CRemApiLinkXPtr& link, const CustomizationSectionTexts& sections,
                           SeamGuards& seams, CComPtr<I>& customization) {
  CComPtr<IDispatch> dispatch;
  LoadRealCustomization(server, link, sections, seams, dispatch);
  if (dispatch) {
    ASSERT_EQ(dispatch.QueryInterface(&customization), S_OK);
  }
}

// The root loaded again (ICustomization::Load), the server answering these section texts.
void ReloadRealCustomization(ProtocolServer& server, ICustomization* customization,
                             const CustomizationSectionTexts& sections);

}  // namespace kxtest
