/*
 * Units from 0x80 up are folded here; ASCII is handled inline.
 */
#include "support/case_folding.h"

#include "kx/text.h"

char16_t LowerCaseNonAscii(char16_t c) { return KxCharLower(c); }
