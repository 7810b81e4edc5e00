/*
 * Tests a version number against fixed bounds and builds the refusal text; -1 passes UpTo720
 * alone, and 721 to 749 pass none of the gates.
 */
#include "frame/gates.h"

bool OldServerGate(int32_t version) { return version == 600; }
bool UpTo720(int32_t version) { return version <= 720; }
bool From750(int32_t version) { return version >= 750; }
bool From800(int32_t version) { return version >= 800; }
// 920 itself fails here, though From800 accepts it.
bool Above920(int32_t version) { return version > 920; }

std::u16string DeprecationMessage(std::u16string_view exportName, bool blank) {
  std::u16string message = u"Error: ";
  message += exportName;
  message += u": this method is deprecated.";
  if (blank) message += u' ';
  message += u"From versions ";
  message += kDeprecationRelease;
  message += u" and above.";
  return message;
}
