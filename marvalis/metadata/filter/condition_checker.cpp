/*
 * Checks a typed filter condition against its column and rewrites it into the logical text.
 * CheckCondition runs a one-use Checker: the text is split into tokens, Step follows their order,
 * and values go on to Value and Ordinary for quoting, special words and conversion. Tokens are
 * rewritten in place and joined at the end, so a later message may show an earlier value in
 * converted form. A group in parentheses goes back through CheckCondition as a condition of its
 * own. With validate off, only the tokenizer can refuse.
 */
#include "metadata/filter/condition_checker.h"

#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/condition_tokenizer.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/filter/filter_messages.h"
#include "metadata/filter/value_converters.h"
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"

namespace {

constexpr UINT kFirstDateWord = 600;  // 600-608 are periods, 609-611 single days
constexpr UINT kLastPeriodWord = 608;
constexpr UINT kLastDateWord = 611;

bool IsQuote(WCHAR c) { return c == u'"' || c == u'\''; }

bool IsQuoted(const CBstr& value) {
  const int n = value.GetLength();
  // The length test keeps a lone quote from counting as both its own opening and closing quote.
  return n >= 2 && IsQuote(value.GetAt(0)) && value.GetAt(n - 1) == value.GetAt(0);
}

bool IsBracketed(const CBstr& value) {
  const int n = value.GetLength();
  return n >= 2 && value.GetAt(0) == u'[' && value.GetAt(n - 1) == u']';
}

// The inside of a quoted value, its backslash escapes resolved.
CBstr Unquote(const CBstr& value) {
  CBstr inside;
  const int end = value.GetLength() - 1;
  for (int i = 1; i < end; ++i) {
    // A backslash right before the closing quote has nothing to escape and stays as a character.
    if (value.GetAt(i) == u'\\' && i + 1 < end) ++i;
    inside += value.GetAt(i);
  }
  return inside;
}

// The value in double quotes, its backslashes and double quotes escaped.
CBstr Requote(const CBstr& value) {
  CBstr quoted(u"\"");
  for (int i = 0; i < value.GetLength(); ++i) {
    const WCHAR c = value.GetAt(i);
    if (c == u'\\' || c == u'"') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

bool EndsWithAttribute(const CBstr& value) {
  const int n = value.GetLength();
  return n >= 4 && (value.Right(4).Compare(u"^[+]") == 0 || value.Right(4).Compare(u"^[-]") == 0);
}

bool IsPathValue(const CBstr& value) {
  // The marker may stand anywhere, so a path followed by more text or by a closing quote still
  // counts.
  const int n = value.GetLength();
  return (n >= 2 && value.GetAt(0) == u'^' && value.GetAt(n - 1) == u'^') || value.Find(u"^[+]") >= 0 ||
         value.Find(u"^[-]") >= 0;
}

bool IsComparison(const CBstr& token) {
  static const WCHAR* const kOperators[] = {u"=", u">", u"<", u">=", u"<=", u"<>"};
  for (const WCHAR* op : kOperators) {
    if (token.Compare(op) == 0) return true;
  }
  return false;
}

bool IsOrdering(const CBstr& token) {
  return token.Compare(u">") == 0 || token.Compare(u"<") == 0 || token.Compare(u">=") == 0 ||
         token.Compare(u"<=") == 0;
}

bool IsTextDataType(LONG type) {
  return type == 3 || type == 4 || type == 8 || type == 9 || type == 10 || type == 27 || type == 29;
}

// Used for message texts only: unlike Unquote, it leaves backslash escapes as they are.
CBstr WithoutQuotes(const CBstr& token) { return IsQuoted(token) ? token.Mid(1, token.GetLength() - 2) : token; }

class Checker {
 public:
  Checker(const ConditionCheck& check, const CBstr& text) : check_(check), text_(text) {}

  HRESULT Run(CBstr& logical) {
    std::vector<CBstr> tokens;
    ConditionRefusal refusal;
    if (!TokenizeCondition(text_, IsTreeConditionColumn(check_), check_.dataType == KxOLE_USER_LIST, tokens, refusal))
      return Refuse(refusal.code, refusal.message);
    if (check_.validate) {
      for (size_t i = 0; i < tokens.size(); ++i) {
        const HRESULT hr = Step(tokens, i);
        if (FAILED(hr)) return hr;
      }
      // Catches a condition that stops after a joining word, a comparison or Not, such as "a And".
      // An empty token list passes and gives an empty logical text.
      if (!tokens.empty() && !previousWasValue_)
        return Refuse(FILTER_E_INVALIDVALUE, FilterMessageText(FilterMessage::kEndedByBinaryRelation, text_));
    }
    // The output is first touched here, so a refusal leaves the caller's text as it was.
    logical = CBstr();
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (i) logical += u' ';
      logical += tokens[i];
    }
    return S_OK;
  }

 private:
  HRESULT Refuse(LONG code, const CBstr& message) {
    return Global::MakeKxError(code, (check_.errorPrefix + message).GetString(), GUID_NULL, GUID_NULL);
  }
  HRESULT Refuse(FilterMessage message, const CBstr& first = CBstr(), const CBstr& second = CBstr()) {
    return Refuse(FILTER_E_INVALIDVALUE, FilterMessageText(message, first, second));
  }

  HRESULT Step(std::vector<CBstr>& tokens, size_t index) {
    CBstr& token = tokens[index];
    const CBstr previous = index ? tokens[index - 1] : CBstr();
    // The flag describes only the token directly before this one, so it is saved and cleared
    // before any branch can return.
    const bool afterOperator = previousWasOperator_;
    previousWasOperator_ = false;
    if (token.CompareNoCase(u"AND") == 0 || token.CompareNoCase(u"OR") == 0) {
      if (!previousWasValue_) return Refuse(FilterMessage::kStartOfSentence, tokens[0]);
      previousWasValue_ = false;
      // Each side of And or Or may have its own comparison, as in "> 3 And < 9".
      operatorAllowed_ = true;
      return S_OK;
    }
    // After a value only And or Or may follow. This refuses two bare words in a row, and also a
    // comparison or Not placed behind a value.
    if (previousWasValue_)
      return Refuse(FilterMessage::kSpaces, check_.column, WithoutQuotes(previous) + u" " + WithoutQuotes(token));
    if (token.CompareNoCase(u"Not") == 0 || token.CompareNoCase(u"LIKE ") == 0) {
      if (!operatorAllowed_) return Refuse(FilterMessage::kFoundAfter, token, previous);
      previousWasOperator_ = afterOperator;
      return S_OK;
    }
    if (IsComparison(token)) {
      if (!operatorAllowed_) return Refuse(FilterMessage::kFoundAfter, token, previous);
      lastOperator_ = token;
      // Stays off until the next And or Or, so "> > 5" and "> Not 5" are both refused.
      operatorAllowed_ = false;
      previousWasOperator_ = true;
      return S_OK;
    }
    previousWasValue_ = true;
    if (token.GetAt(0) == u'(') return Group(token, afterOperator);
    // An empty quoted value is accepted as typed, without conversion.
    if (token.GetLength() == 2 && IsQuoted(token)) return S_OK;
    return Value(token, afterOperator);
  }

  HRESULT Group(CBstr& token, bool afterOperator) {
    if (afterOperator) return Refuse(FilterMessage::kGroupBeforeRelation, lastOperator_);
    CBstr inside = token.Mid(1, token.GetLength() - 2);
    if (inside.IsBlank()) return Refuse(FilterMessage::kEmptyParenthesis);
    ConditionCheck inner = check_;
    // The exception for "=" before a period word holds at the outer level only; inside parentheses
    // such a condition is refused.
    inner.allowEqualsBeforeDateWord = false;
    CBstr logical;
    const HRESULT hr = CheckCondition(inner, inside, logical);
    if (FAILED(hr)) return hr;
    token = u"(" + logical + u")";
    return S_OK;
  }

  HRESULT Value(CBstr& token, bool afterOperator) {
    if (IsOrdering(lastOperator_) && token.Find(u'*') >= 0)
      return Refuse(FilterMessage::kInvalidValue, lastOperator_ + u" " + token);

    // Quotes inside a value need the value enclosed in them.
    bool quoteFault = false;
    if (token.Find(u'"', 1) >= 0 || token.Find(u'\'', 1) >= 0) {
      // Index where the closing quote must stand. The attribute suffix takes four characters, so
      // "a b"^[+] with its 9 characters has the closing quote at 9 - 5 = 4.
      const int last = EndsWithAttribute(token) ? token.GetLength() - 5 : token.GetLength() - 1;
      quoteFault = !(IsQuote(token.GetAt(0)) && last > 0 && token.GetAt(last) == token.GetAt(0));
    }
    // Raised at once, or for a value that starts like a path only when it is no path after all.
    auto refuseQuotes = [&]() {
      return Refuse(token.Find(u'"', 1) >= 0 ? FilterMessage::kQuotesNotEnclosed
                                             : FilterMessage::kApostropheNotEnclosed,
                    token, CBaseFilter::QuoteIfNeeded(token));
    };
    // A value starting with "^" may be a path whose names contain quotes. Ordinary decides that
    // later and reports the fault with S_FALSE.
    if (quoteFault && token.GetAt(0) != u'^') return refuseQuotes();

    // Special values: date words and user groups.
    const bool quoted = IsQuoted(token);
    CBstr value = quoted ? Unquote(token) : token;
    bool special = false;
    bool period = false;
    const LONG type = check_.dataType;
    if ((type == KxOLE_DATE || type == KxOLE_DATETIME) && IsBracketed(value)) {
      const CBstr inside = value.Mid(1, value.GetLength() - 2);
      for (UINT id = kFirstDateWord; id <= kLastDateWord && !special; ++id) {
        const CBstrFromResourceId word(id);
        // An empty resource text is skipped, since it would otherwise match a bare "[]".
        if (word.IsEmpty() || inside.CompareNoCase(word.GetString()) != 0) continue;
        // The word is stored in the resource's spelling, whatever letter case was typed.
        value = u"[" + CBstr(word) + u"]";
        special = true;
        period = id <= kLastPeriodWord;
      }
    } else if (type == KxOLE_USER_LIST && IsBracketed(value)) {
      special = true;
      if (value.CompareNoCase(u"[CurrentUser]") != 0) {
        CBstr name = value.Mid(1, value.GetLength() - 2);
        name.Trim();
        CBstr stored;
        const HRESULT hr = check_.columns->UserGroupName(name, stored);
        if (FAILED(hr)) return hr;
        // The name returned by the lookup replaces the typed one, so spaces next to the brackets
        // disappear as well.
        value = u"[" + stored + u"]";
      }
    }
    if (special) {
      // A special value typed in single quotes comes out in double quotes.
      token = quoted ? Requote(value) : value;
    } else {
      const HRESULT hr = Ordinary(token, quoteFault);
      // S_FALSE is a success code, so FAILED alone would let the quote fault through.
      if (FAILED(hr) || hr == S_FALSE) return hr == S_FALSE ? refuseQuotes() : hr;
    }

    // A period covers several days and cannot be compared: "> [word]" is refused for ids 600 to
    // 608 but accepted for 609 to 611. A period without a comparison passes, and "=" passes when
    // the check allows it.
    if (period && afterOperator && !(check_.allowEqualsBeforeDateWord && lastOperator_.Compare(u"=") == 0))
      return Refuse(FilterMessage::kDatePeriodAfterRelation);
    return S_OK;
  }

  // Paths and reference values as typed, other values converted. S_FALSE: the quote fault of a
  // value that is no path after all.
  HRESULT Ordinary(CBstr& token, bool quoteFault) {
    const LONG type = check_.dataType;
    IFilterColumns& columns = *check_.columns;
    const CBstr referenceTable = columns.Property(check_.column, u"SF_REFERENCE_TABLE");
    const CBstr editStyle = columns.Property(check_.column, u"SF_EDIT_STYLE");
    const bool treeNode = CSystemFields::IsTreeNodeDataType(type) ||
                          (!referenceTable.IsEmpty() && editStyle.CompareNoCase(u"TreeCombo") == 0);
    // Paths must be accepted before the quote fault is reported, or a path with a quote in one of
    // its names would be refused.
    if (treeNode && IsPathValue(token)) return S_OK;
    if (quoteFault) return S_FALSE;
    if (!referenceTable.IsEmpty() && editStyle.CompareNoCase(u"ListCombo") == 0 && columns.IsEntityTable(referenceTable))
      return S_OK;

    const bool releaseTree = CSystemFields::IsReleaseTreeDataType(type);
    const bool quoted = IsQuoted(token);
    HRESULT hr = S_OK;
    if (type == KxOLE_STRING || type == KxOLE_MEMO) {
      // Among string and memo columns only these two are converted, and their result is stored
      // without quotes. Values of the others stay exactly as typed.
      if (check_.column.CompareNoCase(u"LN_ENTITY_TYPE") == 0 || check_.column.CompareNoCase(u"RC_ENTITY_TYPE") == 0) {
        CBstr value = quoted ? Unquote(token) : token;
        hr = check_.converter->Convert(check_.column, value, columns);
        if (SUCCEEDED(hr)) token = value;
      }
    } else {
      CBstr value = quoted ? Unquote(token) : token;
      // TC_TEST_ID skips the converter, but its value still goes through unquoting and requoting,
      // so single quotes become double ones.
      if (check_.column.CompareNoCase(u"TC_TEST_ID") != 0) hr = check_.converter->Convert(check_.column, value, columns);
      if (SUCCEEDED(hr)) token = quoted ? Requote(value) : value;
    }
    // A pattern with "*" often cannot be converted. For the text types it is then kept as typed,
    // because the token changes only on success; tree types refuse it. Release trees refuse "*"
    // even when the conversion succeeded. Other types return the converter's failure.
    if ((FAILED(hr) || releaseTree) && token.Find(u'*') >= 0) {
      if (IsTextDataType(type)) return S_OK;
      if (CSystemFields::IsTreeNodeDataType(type) || releaseTree)
        return Refuse(FilterMessage::kInvalidValue, token);
    }
    return FAILED(hr) ? hr : S_OK;
  }

  const ConditionCheck& check_;
  const CBstr& text_;
  bool previousWasValue_ = false;
  bool previousWasOperator_ = false;
  bool operatorAllowed_ = true;
  CBstr lastOperator_;
};

}  // namespace

bool IsTreeConditionColumn(const ConditionCheck& check) {
  // The type is tested first, so a check without a column or without columns can still be
  // answered; below, it counts as no tree.
  if (CSystemFields::IsTreeNodeDataType(check.dataType) || CSystemFields::IsReleaseTreeDataType(check.dataType))
    return true;
  if (check.column.IsEmpty() || !check.columns) return false;
  return !check.columns->Property(check.column, u"SF_REFERENCE_TABLE").IsEmpty() &&
         check.columns->Property(check.column, u"SF_EDIT_STYLE").CompareNoCase(u"TreeCombo") == 0;
}

HRESULT CheckCondition(const ConditionCheck& check, const CBstr& text, CBstr& logical) {
  // The Checker keeps references to both arguments and its state is never reset, so it lives for
  // this one call.
  return Checker(check, text).Run(logical);
}
