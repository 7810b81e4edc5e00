// The checks of root tags and item names of XML property sets.
#pragma once

#include "kx/windows.h"

namespace Global {

// The full check of a root tag or item name: not empty, no blank (U+0020), not containing
// "KxXItem", and an XML name (so that the written document stays well-formed).
bool IsValidXmlSetName(const WCHAR* name);
// The check made where a document or an item element is created: not empty, no blank, and an
// XML name.
bool IsNonBlankXmlSetName(const WCHAR* name);
// Throws CGenException 1001 "No space allowed in Tag" when the check fails.
void CheckXmlSetName(const WCHAR* name);
void CheckNonBlankXmlSetName(const WCHAR* name);

}  // namespace Global
