/*
 * Finds a message text in two steps, from error code to string id by a table search and from id to
 * text through the module's resources.
 */
#include "runtime/errors/error_text.h"

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/module_strings.h"

namespace Global {

namespace {
// The string id for codes that the table does not list.
constexpr UINT kNoTextId = 215;

struct CodeText {
  LONG code;
  UINT id;
};

// A new code needs an entry here and a string under its id; without the entry it gets the general
// text.
constexpr CodeText kCodeTexts[] = {
    {KxOLE_OBJNOTINITIALIZED, 139},     {KxOLE_DBNOTCONNECTED, 134},        {KxOLE_NONODE, 144},
    {PARAM_E_NOT_FOUND, 136},           {PARAM_E_INVALID, 137},             {FIELD_E_NO_EDIT, 142},
    {COND_E_INVALIDTYPE, 138},          {SERVER_NOT_CONNECTED, 143},        {GRAPH_DATA_EMPTY, 141},
    {KxOLE_UNEXPECTED, 140},            {KxOLE_INVALID_OBJECT, 146},        {KxOLE_OBJECT_NOT_INITIALIZED, 145},
    {KxOLE_FIELD_ONLY_FOR_VIRTUAL, 135},
};

UINT KxErrorTextId(LONG code) {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.id;
  return kNoTextId;
}

}  // namespace

CBstr KxErrorText(LONG code) { return CBstrFromResourceId(KxErrorTextId(code)); }

}  // namespace Global
