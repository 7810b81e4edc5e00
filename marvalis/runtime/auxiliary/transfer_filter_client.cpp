/*
 * Turns a transfer text into two parallel lists, client filters and server filters, and decides
 * for each pair whether its sides fit together. The client side is classified against its root and
 * the server side normalised against its own; the pair then goes through ResolveTransferFilter,
 * which may rewrite the destination. Both sides are added only at the end of a pass, so a skipped
 * entry leaves no gap in either list.
 */
#include "runtime/auxiliary/transfer_filter_client.h"

#include "kx/hresult.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_classify.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/filter_parser.h"
#include "runtime/auxiliary/filter_wildcard.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace NAuxiliary {
namespace {

constexpr char kClientFilterSource[] = "ParseTransferFilterOnClient";

// How a side of a transfer is taken.
enum class Side { kWildcard, kLiteralFile, kOtherLiteral };

// The wildcard flag wins over `names_file`. Callers pass `names_file` for the client side only, so
// a server side without wildcards is kOtherLiteral.
Side SideOf(const CFileExploreFilter& filter, bool names_file) {
  if (filter.GetFlags() & FILTER_WILDCARD) return Side::kWildcard;
  return names_file ? Side::kLiteralFile : Side::kOtherLiteral;
}

[[noreturn]] void ThrowNotBelow(const WCHAR* format, const CFileExploreFilter& filter, const IAbsoluteFilePath& root) {
  throw CServerException(kClientFilterSource, CLSID_ProjectRepositorySource, g_currentInterfaceId, E_INVALIDARG, format,
                         filter.ToString().c_str(), root.GetString().c_str());
}

}  // namespace

bool ResolveTransferFilter(CFileExploreFilter* client, int client_class, CFileExploreFilter* server, bool upload) {
  CFileExploreFilter* source = upload ? client : server;
  CFileExploreFilter* destination = upload ? server : client;
  const Side from = SideOf(*source, upload && client_class == FILTER_NAMES_FILE);
  const Side to = SideOf(*destination, !upload && client_class == FILTER_NAMES_FILE);

  if (to == Side::kWildcard) {
    // Uploading docs\a.txt to an all-files pattern gives the server side the pattern a.txt. A
    // plain source on a download does not enter here; it is accepted below and the client keeps
    // its wildcard.
    if (IsAllFilesPattern(destination->GetPattern().c_str()) && (from == Side::kWildcard || upload)) {
      destination->SetPattern(source->GetPattern(), source->GetFlags());
      return true;
    }
    if (from == Side::kWildcard) {
      if (AreWildcardsCompatible(source->GetPattern().c_str(), destination->GetPattern().c_str())) return true;
      throw CServerException("ResolveTransferFilter", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                             E_INVALIDARG, u"The source filter '%s' and destination filter '%s' have incompatible wildcards",
                             source->ToString().c_str(), destination->ToString().c_str());
    }
    // Reached on uploads only, since a server source is never kLiteralFile.
    if (from == Side::kLiteralFile) return false;
    return !upload;  // a plain source name
  }
  if (from == Side::kWildcard) {
    if (to == Side::kLiteralFile) return false;
    if (!upload) destination->Descend(source->GetPattern(), source->GetFlags());
    return true;
  }
  return true;  // plain to plain
}

bool ParseTransferFilterOnClient(const WCHAR* text, CFileExploreFilterList& client_list,
                                 const IAbsoluteFilePath& client_root, const IAbsoluteFilePath& server_root,
                                 bool upload, CFileExploreFilterList& server_list, std::vector<int>& unmatched) {
  bool all_accepted = true;
  CFilterParser parser(text);
  while (!parser.AtEnd()) {
    CFileExploreFilter client, server;
    parser.ReadTransfer(&client, &server, upload);
    // Compared before classifying and normalising, which receive the filters by pointer and may
    // change their text.
    const bool same_text = client.ToString() == server.ToString();

    int client_class = FILTER_FOLDER_MISSING;
    if (!ClassifyFilter(&client, client_root, &client_class))
      ThrowNotBelow(u"The client filter '%s' is not valid given the base path '%s'", client, client_root);

    if (server.GetPattern() == u"." || server.GetPattern() == u"..") {
      // The folder must be joined first, because the next step empties the pattern that the join
      // reads.
      server.SetFolder(JoinFolderAndPattern(server.GetFolder(), server.GetPattern()));
      server.SetPattern(u"", server.GetFlags());
    }
    if (!NormaliseFilter(&server, server_root, false))
      ThrowNotBelow(u"The server filter '%s' is not valid given the base path '%s'", server, server_root);

    const uint32_t client_flags = client.GetFlags();
    // Entries skipped here or by the upload check below do not turn the result false; only a
    // refusal by ResolveTransferFilter does.
    if (client_class == FILTER_NOT_A_FOLDER && !(client_flags & FILTER_MARK_S)) continue;
    if (upload && client_class != FILTER_PATTERN && client_class != FILTER_NAMES_FILE &&
        !(client_class == FILTER_NAME_MISSING && (client_flags & FILTER_RECURSIVE)))
      continue;

    if (!ResolveTransferFilter(&client, client_class, &server, upload)) {
      all_accepted = false;
      continue;
    }
    // The flags are read again because on a download resolving may have given the client side the
    // source's pattern and flags.
    if (!upload && !(client.GetFlags() & FILTER_WILDCARD) &&
        (client_class == FILTER_FOLDER_MISSING || client_class == FILTER_NAME_MISSING ||
         (client_class == FILTER_NOT_A_FOLDER && (client.GetFlags() & FILTER_MARK_S))))
      unmatched.push_back(static_cast<int>(client_list.size()));
    // One text for both sides: the server entry is read afresh from the resolved client filter,
    // replacing its own normalised form.
    if (same_text) {
      CFilterParser again(client.ToString().c_str());
      server = CFileExploreFilter();
      again.ReadFilter(&server);
    }
    client_list.AddFilter(std::move(client));
    server_list.AddFilter(std::move(server));
  }
  return all_accepted;
}

}  // namespace NAuxiliary
