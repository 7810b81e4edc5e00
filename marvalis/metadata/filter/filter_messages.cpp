/*
 * Turns a message value and up to two texts into the wording of a filter refusal.
 * FilterMessageText finds the format in the constant table kMessages, then copies it character by
 * character and puts the arguments in place of its "%s" marks. No state is kept between calls.
 */
#include "metadata/filter/filter_messages.h"

namespace {

struct Entry {
  FilterMessage message;
  const WCHAR* text;
};

// Rows are matched by their message value, not by position, so they may stand in any order. The
// order of the "%s" marks inside a text does matter: the first takes the caller's first argument,
// a later one the second.
const Entry kMessages[] = {
    {FilterMessage::kErrorPrefix, u"Filter error in field < %s > : "},
    {FilterMessage::kCannotBeFiltered, u"This Field can't be filtered"},
    {FilterMessage::kBadFormat, u"Bad filter format."},
    {FilterMessage::kBraces, u"Incorrect use of braces in the filter"},
    {FilterMessage::kMissingQuote, u"Missing quote character"},
    {FilterMessage::kMissingApostrophe, u"Missing apostrophe character"},
    {FilterMessage::kMissingCaret, u"Missing '^' character"},
    {FilterMessage::kPathAttribute,
     u"In field < FieldName >, invalid filter path attribute in condition <FilterCondition>.\n\nDetails:\n"
     u"Path attribute should be added after the closing caret of the path.\n"
     u"Valid attributes are:\"[+]\" for Non Recursive filter, \"[-]\" for Recursive filter"},
    {FilterMessage::kSpaces,
     u"In field %s, the filter condition <%s> contains spaces. You must enclose the text in quotes, or create a "
     u"logical expression using AND or OR.\n\nDetails:\n Tarnwell cannot interpret a filter condition that contains "
     u"spaces. To resolve this error, you can:\n1.Enclose the filter condition in quotes.\n   For example: To search "
     u"for the text west or north west\n   you must type:west OR \"north west\"\n2.Separate individual words in the "
     u"filter condition with logical operators such as AND or OR."},
    {FilterMessage::kStartOfSentence, u"%s can't come at the start of the filter sentence"},
    {FilterMessage::kFoundAfter, u"%s was found after %s. These operation cannot follow each other"},
    {FilterMessage::kGroupBeforeRelation,
     u"A phrase enclosed in parentheses was found before %s relation. This kind of relation requires a value."},
    {FilterMessage::kEmptyParenthesis, u"Empty parenthesis are not allowed in the filter "},
    {FilterMessage::kInvalidValue, u"Invalid Value in Filter - %s "},
    {FilterMessage::kQuotesNotEnclosed,
     u"< %s > contains quotes but is not enclosed in quotes. It should be written as - < %s > "},
    {FilterMessage::kApostropheNotEnclosed,
     u"< %s > Contains an apostrophe but is not enclosed in quotes. It should be written as - < %s > "},
    {FilterMessage::kDatePeriodAfterRelation, u"special date character cannot follow unary relation"},
    {FilterMessage::kEndedByBinaryRelation, u"The Filter : %s , is ended by a Binary Relation"},
};

}  // namespace

CBstr FilterMessageText(FilterMessage message, const CBstr& first, const CBstr& second) {
  // A message without a row keeps this empty format and comes back as an empty text.
  const WCHAR* format = u"";
  for (const Entry& entry : kMessages) {
    if (entry.message == message) format = entry.text;
  }
  // Filled by hand: the arguments are user text and may hold "%" themselves.
  CBstr text;
  int used = 0;
  for (const WCHAR* c = format; *c; ++c) {
    // The format ends in a zero, so c[1] can be read even when "%" is the last character. A "%"
    // not followed by "s" is copied as it stands.
    if (c[0] == u'%' && c[1] == u's') {
      // With "OR" and "AND", kFoundAfter begins "OR was found after AND." A format with a single
      // mark ignores the second argument.
      text += used == 0 ? first : second;
      ++used;
      ++c;
    } else {
      text += *c;
    }
  }
  return text;
}
