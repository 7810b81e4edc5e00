// What the field value conversions reach outside the metadata: the project's real customization
// root (table labels and by-code values), loaded from the loopback server; doubles of the
// test-plan tree manager, the release, cycle and baseline factories, and the entity factories
// (the framework fakes' factory). Install puts every maker in place over a fresh script and loads
// the root; Uninstall restores the makers before.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "connection/server_link.h"
#include "kx/comutil.h"
#include "support/marvalis/framework_fakes.h"
#include "support/server/protocol_server.h"

namespace convert_doubles {

struct Script {
  // Tree nodes by id, each handed out as a fakes::Plain object; nodeFailure answers every look-up.
  std::map<LONG, std::u16string> nodes;
  HRESULT nodeFailure = S_OK;
  std::vector<LONG> nodeIdsAsked;

  // The release and cycle conversions: what they were given ("<type> <text>"), their answer
  // (a fakes::Plain object) or their failure.
  std::vector<std::u16string> conversions;
  HRESULT conversionFailure = S_OK;
  // Baselines: the ids asked; failure or a fakes::Plain object.
  std::vector<std::u16string> baselinesAsked;
  HRESULT baselineFailure = S_OK;

  // The entity factories by table name, made on first request; the tables asked.
  std::map<std::u16string, CComPtr<fakes::Factory>> factories;
  std::vector<std::u16string> factoryTables;
};
extern Script script;

// The makers, and the link's customization root loaded with no table labels and no by-code values.
void Install(kxtest::ProtocolServer& server, const CRemApiLinkXPtr& link);
void Uninstall();

// Table name -> label, the rows of the Tables section.
using Labels = std::map<std::u16string, std::u16string>;
// By-code values: (reference table, name column) -> code -> value.
using Codes = std::map<std::pair<std::string, std::string>, std::vector<std::pair<int, std::string>>>;

// The customization root loaded again, its Tables section of these labels and its Fields section
// reading these by-code values from the server.
void Customize(kxtest::ProtocolServer& server, const Labels& labels, const Codes& codes);

// The object a tree node, conversion or baseline was handed out as, for identity checks: its
// ParamValue answers this text.
std::u16string Describe(const VARIANT& value);

}  // namespace convert_doubles
