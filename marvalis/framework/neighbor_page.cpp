/*
 * Hands out a read-only page of ids and gives the same one again while the thread asks for equal
 * ids. Only the last page made is remembered, through a weak pointer, so its ids are freed once no
 * entity holds it.
 */
#include "framework/neighbor_page.h"

#include <algorithm>

#include "kx/bstr.h"

namespace {

bool SameId(const VARIANT& a, const VARIANT& b) {
  // The number 5 and the text "5" count as different ids.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_I4:
      return a.lVal == b.lVal;
    case VT_BSTR:
      // Equal lengths are checked first, so the comparison cannot run past the end of b.
      return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
             std::equal(a.bstrVal, a.bstrVal + SysStringLen(a.bstrVal), b.bstrVal);
    default:
      return false;  // other kinds are not shared
  }
}

bool SamePage(const CNeighborPage& page, const VARIANT* ids, LONG first, LONG end) {
  if (static_cast<LONG>(page.size()) != end - first) return false;
  for (LONG index = first; index < end; ++index)
    if (!SameId(page[static_cast<size_t>(index - first)], ids[index])) return false;
  return true;
}

}  // namespace

namespace Global {

std::shared_ptr<const CNeighborPage> SharedNeighborPage(const VARIANT* ids, LONG first, LONG end) {
  thread_local std::weak_ptr<const CNeighborPage> last;
  std::shared_ptr<const CNeighborPage> page = last.lock();
  if (page && SamePage(*page, ids, first, end)) return page;
  auto made = std::make_shared<CNeighborPage>();
  made->reserve(static_cast<size_t>(end - first));
  for (LONG index = first; index < end; ++index) made->emplace_back(ids[index]);
  page = std::move(made);
  last = page;
  return page;
}

}  // namespace Global
