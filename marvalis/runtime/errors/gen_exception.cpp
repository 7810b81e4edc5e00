/*
 * Stores the code and message, with a null message as empty text.
 */
#include "runtime/errors/gen_exception.h"

CGenException::CGenException(LONG code, const WCHAR* message) : message_(message ? message : u""), code_(code) {}

CGenException::~CGenException() = default;
