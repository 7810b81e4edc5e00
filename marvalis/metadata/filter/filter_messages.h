// The texts of the filter reader's and the condition checker's refusals, kept in one table so that
// every message of the filter is found (and changed) in one place.
#pragma once

#include "runtime/strings/cbstr.h"

enum class FilterMessage {
  kErrorPrefix,            // the column's label
  kCannotBeFiltered,
  kBadFormat,
  kBraces,
  kMissingQuote,
  kMissingApostrophe,
  kMissingCaret,
  kPathAttribute,
  kSpaces,                 // column, the two tokens
  kStartOfSentence,        // the first token
  kFoundAfter,             // this token, the one before
  kGroupBeforeRelation,    // the operator
  kEmptyParenthesis,
  kInvalidValue,           // the value (with its operator when it follows one)
  kQuotesNotEnclosed,      // the value, its quoted form
  kApostropheNotEnclosed,  // the value, its quoted form
  kDatePeriodAfterRelation,
  kEndedByBinaryRelation,  // the whole condition
};

// The message with each "%s" replaced, in order, by the arguments.
CBstr FilterMessageText(FilterMessage message, const CBstr& first = CBstr(), const CBstr& second = CBstr());
