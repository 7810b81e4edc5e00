// The thread's right-to-left flag: set by a rich-text editor whenever its reading order changes
// (true for any order other than left to right), read by the converters made on that thread to
// align the paragraphs they import and export. False when a thread starts.
#pragma once

extern thread_local bool RightToLeftText;
