// The error codes and messages the sample server answers with. The numbers are the system's own
// error codes; a positive code reaches the client as a failed call with this message.
#pragma once

namespace kxsample {

struct ServerError {
  long long code;
  const char* message;
};

inline constexpr ServerError kNotLoggedIn{30001, "Not logged in: the session is not valid. Log in again."};
inline constexpr ServerError kLoginFailed{20900, "Failed to authenticate user: wrong user name or password."};
inline constexpr ServerError kTooManySessions{30006, "Login refused: the server holds too many sessions. Log out of one first."};
inline constexpr ServerError kInvalidRequest{5210, "Invalid request: "};
inline constexpr ServerError kNoSuchProject{1005, "No such domain or project: "};
inline constexpr ServerError kNoProjectConnected{1021, "No project is connected."};

}  // namespace kxsample
