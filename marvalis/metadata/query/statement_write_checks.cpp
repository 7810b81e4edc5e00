/*
 * One process-wide maker sits in an atomic pointer, so it can be replaced while other threads ask
 * for checks.
 */
#include "metadata/query/statement_write_checks.h"

#include <atomic>

#include "runtime/com/method_boundary.h"

namespace Global {
namespace {

std::atomic<StatementWriteChecksMaker> g_maker{nullptr};

}  // namespace

StatementWriteChecksMaker SetStatementWriteChecksMaker(StatementWriteChecksMaker maker) {
  return g_maker.exchange(maker);
}

HRESULT MakeStatementWriteChecks(const CRemApiLinkXPtr& link, std::unique_ptr<IStatementWriteChecks>& checks) {
  checks.reset();
  // Loaded once, so the null test and the call use the same pointer even if the maker is replaced
  // in between.
  const StatementWriteChecksMaker maker = g_maker.load();
  if (!maker) return KxMethodError(E_NOTIMPL, u"The statement permission checks are not available.");
  return maker(link, checks);
}

}  // namespace Global
