// Doubles for what the field value conversions reach outside the metadata: the project's
// customization (by-code values and table labels), the test-plan tree manager, the release, cycle
// and baseline factories, and the entity factories (the framework fakes' factory). Install puts
// every maker in place over a fresh script; Uninstall restores the makers before.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kx/comutil.h"
#include "support/marvalis/framework_fakes.h"

namespace convert_doubles {

struct Script {
  // By-code values: (table, column) -> code -> value text.
  std::map<std::pair<std::u16string, std::u16string>, std::map<LONG, std::u16string>> codes;
  bool fieldsOfferByCode = true;
  // Table name -> display label.
  std::map<std::u16string, std::u16string> labels;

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

void Install();
void Uninstall();

// The object a tree node, conversion or baseline was handed out as, for identity checks: its
// ParamValue answers this text.
std::u16string Describe(const VARIANT& value);

}  // namespace convert_doubles
