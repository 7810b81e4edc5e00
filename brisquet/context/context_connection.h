// The context connection: a connection object of its own, connected to the current connection's
// server and project with the stored names, from which KxAPI_CurrentTSTest hands out test instances.
#pragma once

#include <cstdint>

// 0 with FlatApiState::contextConnection holding the object (made on first use, reused after); 1
// when the current connection has no open project; 2 with the reason as the last error text. Any
// failure leaves it empty. Call inside the export boundary.
int32_t EnsureContextConnection();
// Lets the context connection go (KxAPI_Disconnect).
void ReleaseContextConnection() noexcept;
