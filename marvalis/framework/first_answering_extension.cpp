/*
 * Asks an aggregator's extensions for an interface and hands back the answer uncounted, so a
 * caller must not release it.
 */
#include "framework/first_answering_extension.h"

#include "framework/com_object_parts.h"

namespace Global {

IUnknown* FirstAnsweringExtension(CExtensionsAggregator& extensions, REFIID iid) {
  void* answer = nullptr;
  if (extensions.QueryExtensions(iid, &answer) != S_OK || !answer) return nullptr;
  auto* found = static_cast<IUnknown*>(answer);
  found->Release();
  return found;
}

}  // namespace Global
