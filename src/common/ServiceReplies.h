#pragma once

// The words the community service answers its scripts with. The service and its client both use these, so
// the two cannot drift apart.
namespace ServiceReplies {
inline constexpr char kLoginOk[] = "Login OK";
inline constexpr char kLogoutOk[] = "Logout OK";
inline constexpr char kUnknownUser[] = "No te conozco mosco";
inline constexpr char kWrongPassword[] = "No te la sabes";
inline constexpr char kTooOld[] = "No eres actual";
inline constexpr char kNewUserOk[] = "Nuevo OK";
inline constexpr char kNameTaken[] = "Ya estas en la DB";
inline constexpr char kFilesOk[] = "DBRecv OK";
} // namespace ServiceReplies
