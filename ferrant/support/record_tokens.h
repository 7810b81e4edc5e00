// The token rules of the field-record text form, shared by its readers.
#pragma once

// Whether c ends a bare (unquoted, uncounted) token: a bare name ends at these, a bare value also
// at a space. The end of the text (0) ends both.
inline bool EndsBareToken(char16_t c, bool value) {
  switch (c) {
    case 0:
    case u',':
    case u':':
    case u'{':
    case u'}':
    case u'\r':
    case u'\n':
    case u'\t':
      return true;
    case u' ':
      return value;
    default:
      return false;
  }
}
