/*
 * Defines the thread's reading-order flag, which starts as false.
 */
#include "ui/richtext/right_to_left_text.h"

thread_local bool RightToLeftText = false;
