/*
 * Converts between simple HTML and plain text. HtmlToText picks one of two rule sets and runs a
 * single pass that copies each character to the output, then cuts the output back when a tag or
 * entity turns out to be complete. TextToHtml escapes its text, so a literal "</div>" in it cannot
 * switch HtmlToText to the block rules on the way back.
 */
#include "runtime/dates/html_text.h"

#include <string>

#include "kx/text.h"

namespace Global {

namespace {

struct Entity {
  const WCHAR* name;
  WCHAR character;
};

const Entity kEntities[] = {
    {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&nbsp;", u' '}, {u"&amp;", u'&'},
};

// The simple formatting tags that the general converter removes. An entry without its closing
// ">" is the start of a tag with attributes and matches every tag that begins with it.
const WCHAR* const kRemovedTags[] = {
    u"<html>", u"</html>", u"<body>", u"</body>", u"<font>", u"</font>", u"<li>", u"<p>", u"<b>",
    u"<font color=\"#", u"</b>", u"</p>", u"</li>", u"<u>", u"</u>", u"<i>", u"</i>", u"<ul>",
    u"</ul>", u"<ol>", u"</ol>", u"<br>", u"<br />",
};

bool IsLineBreakTag(const std::u16string& lowerTag) { return lowerTag == u"<br>" || lowerTag == u"<br />"; }

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = KxCharLower(c);
  return text;
}

bool IsRemovedTag(const std::u16string& lowerTag) {
  for (const WCHAR* tag : kRemovedTags) {
    std::u16string t(tag);
    if (t.back() == u'>') {
      if (lowerTag == t) return true;
    } else if (lowerTag.compare(0, t.size(), t) == 0) {
      return true;
    }
  }
  return false;
}

// Replaces an entity that ends the output (from `start`) by its character.
void ReplaceEntity(std::u16string& out, size_t start) {
  // The whole tail has to match, so an unknown entity, or a stray "&" with text up to some later
  // ";", stays as written.
  std::u16string name = Lower(out.substr(start));
  for (const Entity& e : kEntities) {
    if (name == e.name) {
      out.resize(start);
      out += e.character;
      return;
    }
  }
}

// One scanner serves both converters: `divs` selects the block rules.
CBstr Convert(const WCHAR* html, bool divs) {
  std::u16string out;
  bool inTag = false;
  bool inEntity = false;
  bool afterBreak = false;
  size_t tagStart = 0;
  size_t entityStart = 0;
  for (const WCHAR* p = html; *p; ++p) {
    WCHAR c = *p;
    // Copied first and judged afterwards: tagStart and entityStart are positions in out, not in
    // html. Since only input characters open a tag or entity, decoded text is not scanned again,
    // and "&amp;lt;" ends as "&lt;".
    out += c;
    if (c == u'<') {
      tagStart = out.size() - 1;
      inTag = true;
    } else if (c == u'&') {
      entityStart = out.size() - 1;
      inEntity = true;
    } else if (c == u'>' && inTag) {
      inTag = false;
      // An entity replaced inside the tag may have moved its start past the text's end.
      if (tagStart >= out.size()) continue;
      std::u16string tag = Lower(out.substr(tagStart));
      if (divs) {
        // The block rules drop every tag, known or not; the simple rules below keep a tag that is
        // not in the table.
        out.resize(tagStart);
        // A closing div ends a line unless a <br> has just done so: "a<br></div>" gives one line
        // break, not two.
        if (tag.find(u"/div") != std::u16string::npos && !afterBreak) out += u"\r\n";
        if (tag.find(u"div") != std::u16string::npos) afterBreak = false;
        if (tag.find(u"<br>") != std::u16string::npos || tag.find(u"<br />") != std::u16string::npos) {
          out += u"\r\n";
          afterBreak = true;
        }
      } else if (IsRemovedTag(tag)) {
        out.resize(tagStart);
        if (IsLineBreakTag(tag)) out += u"\r\n";
      }
    } else if (c == u';' && inEntity) {
      inEntity = false;
      // An "&" inside a tag that was cut away leaves entityStart beyond the text, where substr
      // would throw.
      if (entityStart < out.size()) ReplaceEntity(out, entityStart);
    } else if (!inTag && !inEntity && divs) {
      // Line ends and tabs of the source are mere layout between blocks. Spaces stay, but do not
      // reset afterBreak, so "<br> </div>" still counts as one break.
      if (c == u'\r' || c == u'\n' || c == u'\t') {
        out.pop_back();
      } else if (!iswspace(c)) {
        afterBreak = false;
      }
    }
  }
  // The last block's own line break would leave an empty line at the end:
  // "<div>a</div><div>b</div>" gives "a", a line break and "b".
  if (divs && out.size() >= 2 && out.compare(out.size() - 2, 2, u"\r\n") == 0) out.resize(out.size() - 2);
  return CBstr(out.c_str(), static_cast<int>(out.size()));
}

}  // namespace

CBstr HtmlToText(const WCHAR* html) {
  if (!html) return CBstr();
  // The search is case-sensitive and covers the whole text, so the rule set is fixed before the
  // scan starts.
  return Convert(html, wcsstr(html, u"</div>") != nullptr);
}

CBstr TextToHtml(const WCHAR* text) {
  if (!text) return CBstr();
  std::u16string out = u"<html><body>";
  for (const WCHAR* p = text; *p; ++p) {
    switch (*p) {
      case u'\r':
        // Reading p[1] stays within the text, as it is at worst the terminating null. The pair
        // gives one <br />, and the extra step keeps the "\n" from adding a second.
        if (p[1] == u'\n') {
          out += u"<br />";
          ++p;
        } else {
          out += u'\r';
        }
        break;
      case u'\n':
        out += u"<br />";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      default:
        out += *p;
    }
  }
  out += u"</body></html>";
  return CBstr(out.c_str(), static_cast<int>(out.size()));
}

}  // namespace Global
