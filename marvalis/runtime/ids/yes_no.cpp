#include "runtime/ids/yes_no.h"

// Exactly one letter: a linguistic comparison would also let ignorable characters through.
bool IsYes(const WCHAR* text) { return text && (text[0] == u'Y' || text[0] == u'y') && text[1] == 0; }

VARIANT_BOOL YesToVariantBool(const WCHAR* text) { return IsYes(text) ? VARIANT_TRUE : VARIANT_FALSE; }

CBstr BoolToYesNo(VARIANT_BOOL flag) { return CBstr(flag ? u"Y" : u"N"); }
