// Raw clipboard data of one registered format (kx/clipboard_format.h), moved between the
// application's clipboard (QGuiApplication::clipboard()) and a byte stream. A format travels as a
// MIME type: "text/rtf" for "Rich Text Format", "text/html" for "HTML Format", and
// "application/x-kx-clipboard-<name>" for any other registered name.
//
// Both routines run on the application's thread. Without a QGuiApplication the clipboard cannot be
// opened: both raise Exception("Cannot open clipboard"). A format id that no name was registered
// for raises Exception too.
#pragma once

#include "kx/types.h"
#include "ui/clipboard/kx_byte_stream.h"

// When the clipboard holds data in the format: writes it all to the stream (at its position), sets
// size to its length and returns 0. Otherwise returns ERROR_NOT_FOUND (1168) with size 0 and the
// stream unchanged.
DWORD ReadClipboardToStream(UINT format, KxByteStream& stream, DWORD& size);

// Replaces the whole clipboard by the stream's bytes, from its start, under the format alone (an
// empty stream leaves that format with no bytes).
void WriteStreamToClipboard(UINT format, const KxByteStream& stream);
