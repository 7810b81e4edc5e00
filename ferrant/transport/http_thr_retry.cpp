/*
 * Ascending tests pick the pause, first match wins: attempt 5 gives 5000.
 */
#include "transport/http_thr_retry.h"

DWORD RetryDelayMilliseconds(int attempt) {
  if (attempt <= 0) return 0;
  if (attempt == 1) return 1000;
  if (attempt == 2) return 2000;
  if (attempt <= 4) return 3000;
  if (attempt <= 6) return 5000;
  return 10000;
}
