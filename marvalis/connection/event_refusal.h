// The refusal of an announced operation that a sink of the connection's events vetoed: error
// EVENT_ERR_DISABLE (1800) with "This method is disabled by event handler.". The connection and
// the entity and factory code refuse alike, by raising it inside a method boundary or by
// returning it where no boundary runs.
#pragma once

#include "kx/windows.h"

namespace Global {

// Raises the refusal as the object model's general exception: a method boundary turns it into
// 0x80040708 with the text above.
[[noreturn]] void RaiseEventRefusal();

// Publishes the refusal as the thread's error information (with the class id as its source) and
// returns 0x80040708.
HRESULT EventRefusalError(REFCLSID source, REFIID iid);

}  // namespace Global
