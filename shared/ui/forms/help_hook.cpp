#include "ui/forms/help_hook.h"

#include <utility>

namespace {

KxHelpHandler& Handler() {
  static auto* handler = new KxHelpHandler;
  return *handler;
}

}  // namespace

KxHelpHandler KxSetHelpHandler(KxHelpHandler handler) { return std::exchange(Handler(), std::move(handler)); }

bool KxOpenHelp(int context) {
  // A copy: the handler may install another while it runs.
  const KxHelpHandler handler = Handler();
  if (!handler) return false;
  handler(context);
  return true;
}
