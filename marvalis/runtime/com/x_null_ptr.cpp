/*
 * Builds the whole message at construction, so what() only returns it.
 */
#include "runtime/com/x_null_ptr.h"

xNullPtr::xNullPtr(const char* place) : text_(std::string("NULL pointer is referenced ") + place) {}
