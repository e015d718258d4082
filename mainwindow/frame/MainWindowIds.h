#pragma once
// Identifiers shared by the main window's parts.

namespace vm {

// Mime type of customer rows dragged from the grid onto the group tree: the
// ClientIDs, one per line, UTF-8.
inline constexpr const char* ClientIdsMimeType = "application/x-vomark-client-ids";

}  // namespace vm
