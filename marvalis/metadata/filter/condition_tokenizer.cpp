/*
 * Cuts a condition into tokens in one pass from left to right. Run looks at the next character
 * that is not blank and hands over to the reader for that kind of token. A reader either pushes
 * one token and moves at_ behind it, or fills in the refusal and returns false, which ends the
 * pass. The list is emptied first, so after a refusal it holds just the tokens read before the
 * fault. The text is borrowed by pointer and must outlive the Tokenizer.
 */
#include "metadata/filter/condition_tokenizer.h"

#include "KxAPIOLELib_fwd.h"
#include "metadata/filter/filter_messages.h"

namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsQuoteChar(WCHAR c) { return c == u'"' || c == u'\''; }
WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

// True when text[at..] begins with word (ASCII, any case).
bool StartsWith(const WCHAR* text, int length, int at, const char16_t* word) {
  for (int i = 0; word[i]; ++i) {
    // The length test comes before the read, so a word longer than the rest of the text fails to
    // match.
    if (at + i >= length || Lower(text[at + i]) != Lower(word[i])) return false;
  }
  return true;
}

// The first position of word at or after `from`, or -1.
int FindFrom(const WCHAR* text, int length, int from, const char16_t* word) {
  for (int at = from; at < length; ++at) {
    int i = 0;
    while (word[i] && at + i < length && text[at + i] == word[i]) ++i;
    if (!word[i]) return at;
  }
  return -1;
}

class Tokenizer {
 public:
  Tokenizer(const CBstr& text, bool treeColumn, bool bracketWords, std::vector<CBstr>& tokens,
            ConditionRefusal& refusal)
      : text_(text.GetString()),
        length_(text.GetLength()),
        tree_(treeColumn),
        brackets_(bracketWords),
        tokens_(tokens),
        refusal_(refusal) {}

  bool Run() {
    while (true) {
      while (at_ < length_ && IsBlank(text_[at_])) ++at_;
      if (at_ >= length_) return true;
      const WCHAR c = text_[at_];
      bool ok;
      if (c == u')') {
        ok = Refuse(FilterMessage::kBraces);
      } else if (c == u'(') {
        ok = Group();
      } else if (IsQuoteChar(c)) {
        ok = Quoted(c);
      } else if (c == u'^' && tree_) {
        // Keyword and Operator answer false for "no match" and refuse nothing. Word takes what is
        // left, at least one character, so the loop moves on.
        ok = Path();
      } else if (!Keyword() && !Operator()) {
        ok = Word();
      } else {
        ok = true;
      }
      if (!ok) return false;
    }
  }

 private:
  bool Refuse(FilterMessage message, LONG code = FILTER_E_INVALIDVALUE) {
    refusal_.code = code;
    refusal_.message = FilterMessageText(message);
    return false;
  }
  void Take(int end) {  // the token runs from at_ to end (exclusive)
    tokens_.push_back(CBstr(text_ + at_, end - at_));
    at_ = end;
  }

  // The whole group becomes one token, inner groups included: "(a OR (b))" goes through the depths
  // 1, 2, 1, 0 and is taken with its outer parentheses. Parentheses inside quotes do not count.
  bool Group() {
    int depth = 0;
    WCHAR quote = 0;
    for (int i = at_; i < length_; ++i) {
      const WCHAR c = text_[i];
      if (quote) {
        if (c == quote && text_[i - 1] != u'\\') quote = 0;
      } else if (IsQuoteChar(c)) {
        quote = c;
      } else if (c == u'(') {
        if (++depth > kMaxConditionGroupDepth) return Refuse(FilterMessage::kBraces);
      } else if (c == u')' && --depth == 0) {
        Take(i + 1);
        return true;
      }
    }
    return Refuse(quote ? FilterMessage::kMissingQuote : FilterMessage::kBraces);
  }

  bool Quoted(WCHAR quote) {
    for (int i = at_ + 1; i < length_; ++i) {
      // In an empty value the character before the closing quote is the opening one, so a pair of
      // quotes is a valid token of two characters.
      if (text_[i] == quote && text_[i - 1] != u'\\') {
        Take(i + 1);
        return true;
      }
    }
    return Refuse(quote == u'"' ? FilterMessage::kMissingQuote : FilterMessage::kMissingApostrophe);
  }

  bool Path() {
    int close = at_ + 1;
    while (close < length_ && text_[close] != u'^') ++close;
    if (close >= length_) return Refuse(FilterMessage::kMissingCaret);
    int attribute = FindFrom(text_, length_, at_ + 1, u"^[+]");
    const int recursive = FindFrom(text_, length_, at_ + 1, u"^[-]");
    // The earlier of the two marks counts, and it must begin on the closing caret. In "^a^[+]"
    // both are at 2, so the token ends at 2 + 4 = 6.
    if (attribute < 0 || (recursive >= 0 && recursive < attribute)) attribute = recursive;
    if (attribute >= 0) {
      if (attribute != close) return Refuse(FilterMessage::kPathAttribute, FILTER_E_INVALIDPATH_ATTR);
      Take(close + 4);
      return true;
    }
    if (close + 1 < length_ && text_[close + 1] == u'[')
      return Refuse(FilterMessage::kPathAttribute, FILTER_E_INVALIDPATH_ATTR);
    Take(close + 1);
    return true;
  }

  bool Keyword() {
    // The parenthesis is looked at but not taken, so Group reads it next. An AND before a blank is
    // left to Word.
    if (StartsWith(text_, length_, at_, u"AND(") || StartsWith(text_, length_, at_, u"Not(")) {
      Take(at_ + 3);
    } else if (StartsWith(text_, length_, at_, u"OR(")) {
      Take(at_ + 2);
    } else if (StartsWith(text_, length_, at_, u"LIKE ")) {
      Take(at_ + 5);
    } else {
      return false;
    }
    return true;
  }

  bool Operator() {
    // The operators of two characters come first; otherwise ">=5" would give ">" and "=" instead
    // of ">=".
    static const char16_t* const kOperators[] = {u">=", u"<=", u"<>", u"=", u">", u"<"};
    for (const char16_t* op : kOperators) {
      if (StartsWith(text_, length_, at_, op)) {
        Take(at_ + (op[1] ? 2 : 1));
        return true;
      }
    }
    return false;
  }

  bool Word() {
    if (tree_) {
      int carets = 0;
      for (int i = at_; i < length_; ++i) carets += text_[i] == u'^';
      if (carets % 2) return Refuse(FilterMessage::kMissingCaret);
    }
    int end = at_;
    if (brackets_ && text_[at_] == u'[') {
      int close = at_ + 1;
      while (close < length_ && text_[close] != u']') ++close;
      // The scan below goes on from the "]". Without one, the word ends at the first blank or
      // parenthesis as usual.
      if (close < length_) end = close;
    }
    while (end < length_ && !IsBlank(text_[end]) && text_[end] != u'(' && text_[end] != u')') ++end;
    Take(end);
    // A blank ends the word and goes with it; a parenthesis stays for the next token.
    if (at_ < length_ && IsBlank(text_[at_])) ++at_;
    return true;
  }

  const WCHAR* text_;
  int length_;
  bool tree_;
  bool brackets_;
  int at_ = 0;
  std::vector<CBstr>& tokens_;
  ConditionRefusal& refusal_;
};

}  // namespace

bool TokenizeCondition(const CBstr& text, bool treeColumn, bool bracketWords, std::vector<CBstr>& tokens,
                       ConditionRefusal& refusal) {
  tokens.clear();
  return Tokenizer(text, treeColumn, bracketWords, tokens, refusal).Run();
}
