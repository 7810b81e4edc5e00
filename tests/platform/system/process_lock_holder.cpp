// A second process for the cross-process lock tests: takes the lock named by its argument,
// says "held" or "busy" on its standard output, then keeps the lock until its standard input
// closes (or it is killed). Uses the platform root named by KX_PLATFORM_ROOT, as its parent.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kx/codepage.h"
#include "kx/process_lock.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  KxProcessLock lock(KxFromUtf8(argv[1]));
  const bool held = lock.TryAcquire();
  std::fputs(held ? "held\n" : "busy\n", stdout);
  std::fflush(stdout);
  char ignored;
  while (read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  return held ? 0 : 1;
}
