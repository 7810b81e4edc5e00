/*
 * Hands out ids from two atomic counters that run downwards.
 */
#include "customization/rbt_ids.h"

#include <atomic>

namespace Global {

namespace {
constinit std::atomic<LONG> g_questionIds{-99};
constinit std::atomic<LONG> g_answerIds{-99};
}  // namespace

// fetch_sub returns the value before the subtraction, so the first call gives -99 - 1 = -100.
LONG NextRBTQuestionId() { return g_questionIds.fetch_sub(1) - 1; }

LONG NextRBTAnswerId() { return g_answerIds.fetch_sub(1) - 1; }

}  // namespace Global
