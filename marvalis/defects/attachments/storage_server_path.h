// The server folder put into an attachment storage the way the attachments and their factory put
// it: with the link context's internal-operation flag raised for the put alone and restored
// afterwards (so the storage's repository check lets the attachment code through), its failure
// ignored: the folder is put again before every transfer.
#pragma once

#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace Global {

void PutAttachmentServerPath(IExtendedStorage& storage, const CBstr& folder, const CRemApiLinkXPtr& link);

}  // namespace Global
