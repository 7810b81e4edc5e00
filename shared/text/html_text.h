// The routines that frame and normalise the HTML the server stores for rich-text fields. Tag
// comparisons ignore the case of ASCII letters; "trimmed" drops blanks and control characters
// (every unit up to U+0020) at both ends.
#pragma once

#include <string>
#include <string_view>

// Whether the text begins (ends) with the prefix (suffix), ignoring case.
bool StartsWithText(std::u16string_view prefix, std::u16string_view text);
bool EndsWithText(std::u16string_view suffix, std::u16string_view text);

// Every occurrence of `from` replaced by `to`, ignoring case, scanning left to right.
std::u16string ReplaceAllText(std::u16string_view text, std::u16string_view from, std::u16string_view to);

// The text trimmed; when it is framed by "<html>" ... "</html>", without "<html>", "<head>",
// "</head>" and "</html>", and with "<body" -> "<div", "</body>" -> "</div>".
std::u16string HtmlToFragment(std::u16string_view text);
// "<html><body>" + text + "</body></html>".
std::u16string WrapHtmlBody(std::u16string_view text);
// The text trimmed; when framed by "<html><body>" ... "</body></html>", a fresh frame around the
// trimmed fragment of it (its body becomes a div).
std::u16string NormalizeHtmlBody(std::u16string_view text);
