// A list filter text read once: the markers the list building acts on (cache, forced refresh,
// step parameters, hierarchy) and the request the text sends to the server (GROUPING, FETCH_LIMIT,
// LIMIT and IDS). CFactoryComPart::BuildList reads the NewList text with ReadListFilter and hands
// the request part to the factory's FetchList; a text handed to BuildFilterRequest directly is read
// with ReadListFilterRequest.
#pragma once

#include <vector>

#include "kx/types.h"
#include "metadata/list_filter_marks.h"
#include "runtime/strings/cbstr.h"

// What a filter text sends: read from the text as given to the fetch.
struct CListFilterRequest {
  // A "GROUPING" text (any case) or a record text: a record with GROUPING and FILTER sends its
  // FILTER; another record sends an empty filter.
  bool grouping = false;
  CBstr groupingSpec;                // sent as GROUPING
  std::vector<CBstr> groupingFields;  // the FIELD of each level record of groupingSpec, in order: the reply's groups are read by them
  // The FETCH_LIMIT record of a "[Filter]" text (any case), cut from the text and sent.
  bool hasFetchLimit = false;
  CBstr fetchLimit;
  // The LIMIT record of a "[Filter]" text (exact case), cut from the text: it replaces the limit.
  bool hasLimit = false;
  LONG limit = 0;
  CBstr ids;  // the text sent as IDS
};

CListFilterRequest ReadListFilterRequest(const CBstr& text);

// A NewList text with its markers read.
struct CListFilter {
  CListFilterMarks marks;  // of the text as given
  bool forced = false;     // it began with "[force_refresh]": the cached list is not looked at
  bool steps = false;      // then with "[include_step_params]": the fetch sends that marker on
  bool hierarchical = false;
  // The text without the two markers: the key of the cached list, and the list's filter text
  // (empty after a fetch of the bare "[Filter]").
  CBstr text;
  bool fetched = false;  // neither forced nor the empty list: the list is fetched by FetchList
  CBstr listText;        // the list's filter text and cache key after the fetch
  CBstr fetchText;       // the filter text the fetch is handed
  CListFilterRequest request;  // fetchText read as a request (only when fetched)
};

CListFilter ReadListFilter(const CBstr& given);
