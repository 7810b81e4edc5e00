#include "runtime/errors/gen_exception.h"

CGenException::CGenException(LONG code, const WCHAR* message) : m_message(message ? message : u""), m_code(code) {}

CGenException::~CGenException() = default;
