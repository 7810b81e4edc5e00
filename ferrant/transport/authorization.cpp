#include "transport/authorization.h"

#include "kx/guid.h"
#include "support/transport_error.h"
#include "support/ole_error.h"

std::u16string NewNonceText() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) throw ETransportError(u"Cannot create the nonce of the transport object.");
  char16_t braced[40] = {};
  if (StringFromGUID2(guid, braced, 40) != 39) throw ETransportError(u"Cannot create the nonce of the transport object.");
  return std::u16string(braced, 38);
}

TQuillonAuthorization::TQuillonAuthorization() : nonce_(NewNonceText()) {}

bool TQuillonAuthorization::Validate(std::u16string_view code) {
  // Every character is compared, whatever the first difference, so the time taken tells nothing
  // about how much of the text was right.
  bool same = code.size() == nonce_.size();
  char16_t difference = 0;
  for (size_t i = 0; i < nonce_.size(); ++i) difference |= static_cast<char16_t>(nonce_[i] ^ (i < code.size() ? code[i] : 0));
  same = same && difference == 0;
  if (same) authorized_.store(true);
  return authorized_.load();
}

void TQuillonAuthorization::CheckAuthorized() const {
  if (!authorized_.load()) throw EOleException(kUnauthorizedUseMessage, kUnauthorizedUseCode);
}

void TQuillonAuthorization::CopyFrom(const TQuillonAuthorization& other) {
  nonce_ = other.nonce_;
  authorized_.store(other.authorized_.load());
}
