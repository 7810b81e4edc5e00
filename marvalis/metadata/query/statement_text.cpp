/*
 * Reads SQL text just far enough to tell its kind, find the table it writes, and spot a second
 * statement or a top-level INTO. Most questions are answered from the token list of Scan, which
 * keeps comments out and literals apart, so their contents cannot pass for keywords. Classify and
 * CountPlaceholders work on the raw characters instead. No state is kept between calls.
 */
#include "metadata/query/statement_text.h"

#include <vector>

namespace Statement {
namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperText(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) c = Upper(c);
  return out;
}

bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
  size_t i = 0;
  // A text shorter than the prefix fails at its end, so text[i] is not read out of range.
  for (; prefix[i]; ++i)
    if (i >= text.size() || Upper(text[i]) != Upper(prefix[i])) return false;
  return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// With #, @, $ and everything from 0x80 up included, "#temp" or an accented name stays one token.
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@' || c >= 0x80;
}

// One token of the scanner; white space and comments are skipped.
struct Token {
  enum Type { kWord, kName, kLiteral, kPunct } type;
  size_t begin;
  std::u16string text;  // a word as written, a name without its quotes, a punctuation character
};

// The comment tests must come before the punctuation branch, or "--" would become two minus
// tokens. A comment, literal or quoted name left open runs to the end of the text.
std::vector<Token> Scan(const std::u16string& s) {
  std::vector<Token> tokens;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = s[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
      while (i < n && s[i] != u'\n') ++i;
    } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
      const size_t end = s.find(u"*/", i + 2);
      i = end == std::u16string::npos ? n : end + 2;
    } else if (c == u'\'') {
      const size_t begin = i++;
      while (i < n) {
        if (s[i] == u'\'') {
          // A doubled quote stays inside the literal: 'it''s' is one token, and a semicolon within
          // it is not seen as punctuation.
          if (i + 1 < n && s[i + 1] == u'\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      tokens.push_back({Token::kLiteral, begin, s.substr(begin, i - begin)});
    } else if (c == u'"' || c == u'[') {
      const char16_t close = c == u'"' ? u'"' : u']';
      const size_t begin = i++;
      std::u16string name;
      while (i < n && s[i] != close) name += s[i++];
      if (i < n) ++i;
      // Kept apart from kWord so that a column named [INTO] or "FROM" is not taken for the
      // keyword.
      tokens.push_back({Token::kName, begin, name});
    } else if (IsWordChar(c)) {
      const size_t begin = i;
      while (i < n && IsWordChar(s[i])) ++i;
      tokens.push_back({Token::kWord, begin, s.substr(begin, i - begin)});
    } else {
      tokens.push_back({Token::kPunct, i, std::u16string(1, c)});
      ++i;
    }
  }
  return tokens;
}

// The word to compare must be given in upper case, since only the token is folded.
bool IsWord(const Token& token, const char16_t* word) {
  return token.type == Token::kWord && UpperText(token.text) == word;
}

bool IsPunct(const Token& token, char16_t c) { return token.type == Token::kPunct && token.text[0] == c; }

// The table word starting at tokens[at]: a word or a quoted name, a schema prefix ("dbo.") dropped,
// upper-cased; empty when no name stands there.
std::u16string TableAt(const std::vector<Token>& tokens, size_t at) {
  std::u16string table;
  while (at < tokens.size() && (tokens[at].type == Token::kWord || tokens[at].type == Token::kName)) {
    table = tokens[at].text;
    // A name followed by a dot is a prefix: for dbo.[Part] the loop steps from dbo to Part and
    // returns PART. The bound makes sure a token follows the dot.
    if (at + 2 < tokens.size() && IsPunct(tokens[at + 1], u'.')) {
      at += 2;
      continue;
    }
    break;
  }
  return UpperText(table);
}

std::u16string TableAfterFirst(const std::u16string& text, const char16_t* keyword) {
  const std::vector<Token> tokens = Scan(text);
  for (size_t i = 0; i < tokens.size(); ++i)
    if (IsWord(tokens[i], keyword)) return TableAt(tokens, i + 1);
  return {};
}

}  // namespace

bool IsFilterText(const std::u16string& text) { return StartsWithNoCase(text, u"[Filter]"); }

Kind Classify(const std::u16string& text) {
  // Only the very start is tested, so a leading space or comment makes a select kOther. The
  // lengths ask for at least one character after the prefix: "SELECT" alone is kOther too.
  if ((text.size() >= 9 && IsFilterText(text)) || (text.size() >= 7 && StartsWithNoCase(text, u"SELECT")))
    return kSelect;
  if (text.size() < 7) return kOther;
  if (StartsWithNoCase(text, u"UPDATE")) return kUpdate;
  if (StartsWithNoCase(text, u"DELETE")) return kDelete;
  if (StartsWithNoCase(text, u"INSERT")) return kInsert;
  return kOther;
}

long CountPlaceholders(const std::u16string& text) {
  if (text.size() <= 8 || IsFilterText(text)) return 0;
  const size_t where = text.find(u"WHERE");
  long count = 0;
  bool quoted = false;
  // Counting starts after the first upper-case WHERE, or at the beginning without one. "SELECT A
  // FROM T WHERE B=? AND C=':x'" gives 1, as the colon is quoted; a doubled quote flips the flag
  // twice and changes nothing.
  for (size_t i = where == std::u16string::npos ? 0 : where + 5; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && (c == u':' || c == u'?')) ++count;
  }
  return count;
}

std::u16string InsertTable(const std::u16string& text) { return TableAfterFirst(text, u"INTO"); }

std::u16string DeleteTable(const std::u16string& text) { return TableAfterFirst(text, u"FROM"); }

std::u16string UpdateTable(const std::u16string& text) {
  const std::vector<Token> tokens = Scan(text);
  // UPDATE must be the first token, though comments may stand before it.
  if (tokens.empty() || !IsWord(tokens[0], u"UPDATE")) return {};
  return TableAt(tokens, 1);
}

bool HasSecondStatement(const std::u16string& text) {
  const std::vector<Token> tokens = Scan(text);
  for (size_t i = 0; i < tokens.size(); ++i)
    if (IsPunct(tokens[i], u';')) {
      // Further semicolons are passed over: "SELECT 1;;" is one statement, "SELECT 1; SELECT 2" is
      // two.
      for (size_t j = i + 1; j < tokens.size(); ++j)
        if (!IsPunct(tokens[j], u';')) return true;
      return false;
    }
  return false;
}

bool HasTopLevelInto(const std::u16string& text) {
  int depth = 0;
  for (const Token& token : Scan(text)) {
    // INTO inside parentheses is not counted. Testing depth <= 0 keeps a surplus closing
    // parenthesis from hiding an INTO after it.
    if (IsPunct(token, u'(')) ++depth;
    else if (IsPunct(token, u')')) --depth;
    else if (depth <= 0 && token.type == Token::kWord) {
      // "INTO#t" may be read as INTO a temporary table: counted as INTO too.
      const std::u16string word = UpperText(token.text);
      if (word == u"INTO" || word.rfind(u"INTO#", 0) == 0 || word.rfind(u"INTO@", 0) == 0) return true;
    }
  }
  return false;
}

// Accepts "ID, [My Col]" and "T.ID"; refuses "ID," for its open end and "A B" for the missing
// comma.
bool AreColumnNames(const std::u16string& fields) {
  const size_t n = fields.size();
  size_t i = 0;
  for (;;) {
    while (i < n && IsSpace(fields[i])) ++i;
    if (i >= n) return false;  // a list that is empty or ends with a comma
    if (fields[i] == u'"' || fields[i] == u'[') {
      const char16_t close = fields[i] == u'"' ? u'"' : u']';
      const size_t end = fields.find(close, i + 1);
      // Refuses a quoted name that is not closed or is empty.
      if (end == std::u16string::npos || end == i + 1) return false;
      i = end + 1;
    } else {
      // An @ ends the name here although it is a word character, so "@x" is refused.
      const size_t begin = i;
      while (i < n && (IsWordChar(fields[i]) || fields[i] == u'.') && fields[i] != u'@') ++i;
      if (i == begin) return false;
    }
    while (i < n && IsSpace(fields[i])) ++i;
    if (i >= n) return true;
    if (fields[i] != u',') return false;
    ++i;
  }
}

std::u16string BuildIndexQuery(const std::u16string& text, const std::u16string& fields) {
  for (const Token& token : Scan(text))
    if (IsWord(token, u"FROM")) return u"SELECT " + fields + u" " + text.substr(token.begin);
  return {};
}

}  // namespace Statement
