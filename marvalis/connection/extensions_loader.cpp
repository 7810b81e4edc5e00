/*
 * Holds the loader in an atomic pointer, so it can be swapped and read from different threads
 * without a lock.
 */
#include "connection/extensions_loader.h"

#include <atomic>

namespace Global {

namespace {

constinit std::atomic<ExtensionsLoader> g_loader{nullptr};

}  // namespace

ExtensionsLoader SetExtensionsLoader(ExtensionsLoader loader) { return g_loader.exchange(loader); }
ExtensionsLoader GetExtensionsLoader() { return g_loader.load(); }

}  // namespace Global
