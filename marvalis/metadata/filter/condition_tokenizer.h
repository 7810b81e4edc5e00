// The tokenizer of a filter condition as a user types it: groups in parentheses, quoted values,
// tree paths between carets (on tree columns), the keywords AND, OR, Not and "LIKE ", the
// comparison operators and words. It works on the text and its length and never reads past it.
#pragma once

#include <vector>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// Parentheses nest at most this deep; a deeper group is refused before it is looked into.
constexpr int kMaxConditionGroupDepth = 64;

// A refused condition: the code (FILTER_E_INVALIDVALUE or FILTER_E_INVALIDPATH_ATTR) and the
// message, without the column's error prefix.
struct ConditionRefusal {
  LONG code = 0;
  CBstr message;
};

// Splits the condition into its tokens. treeColumn: carets delimit paths. bracketWords: a word that
// starts with "[" runs to its "]" (a user group's name may hold blanks). False, with the refusal,
// for an unmatched parenthesis or quote, a missing caret, a misplaced path attribute or a group
// nested too deep.
bool TokenizeCondition(const CBstr& text, bool treeColumn, bool bracketWords, std::vector<CBstr>& tokens,
                       ConditionRefusal& refusal);
