// The server folder put into an attachment storage the way the attachments and their factory put
// it: with the internal-operation state raised for the calling thread and this put alone (so the
// storage's repository check lets the attachment code through; other threads of the connection
// never see it), its failure ignored: the folder is put again before every transfer.
#pragma once

#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace Global {

void PutAttachmentServerPath(IExtendedStorage& storage, const CBstr& folder, const CRemApiLinkXPtr& link);

}  // namespace Global
