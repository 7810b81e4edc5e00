// Rich text (HTML) to plain text and back.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The plain text of a rich text: tags removed, the entities &lt; &gt; &quot; &nbsp; &amp; (any
// letter case) replaced, line breaks as "\r\n". A text with div blocks ends each block with a
// line break and drops its own CR, LF and TAB characters; other texts lose only the simple
// formatting tags and keep any other tag. Unfinished tags and entities stay. Null gives empty.
CBstr HtmlToText(const WCHAR* html);

// "<html><body>" + the text with line breaks ("\r\n" or "\n") as "<br />" and the characters
// " & < > as entities + "</body></html>". Null gives an empty text.
CBstr TextToHtml(const WCHAR* text);

}  // namespace Global
