#pragma once
// Small operating-system helpers: starting with the session, the user's
// standard folders, the network state and where a drop-down goes under its box.

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace vm {

// Starting with the session is an XDG autostart entry named valueName.
// A command naming "….exe" that does not exist starts the program of that
// name without the extension. Switching off an entry that does not exist
// succeeds. Any error gives false.
bool SetAutoStart(bool enable, const QString& valueName, const QString& command);
bool IsAutoStart(const QString& valueName);

// The user's standard folder for a shell-folder value name ("Personal",
// "Desktop", "My Pictures", "My Music", "My Video", "AppData",
// "Local AppData", "Templates", "Fonts"), without a trailing '/'; empty for
// other names.
QString GetShellFolder(const QString& valueName);

// Whether the system reports a connection to the Internet.
bool IsInternetConnected();
// Tests fix the answer; nullopt asks the system again.
void SetInternetConnectedOverride(std::optional<bool> connected);

// Where a drop-down form of the given size goes under an edit whose top-left
// corner is editTopLeft (screen coordinates), within the work area: below
// the edit, kept inside the work area, above it when there is more room
// there.
QRect PlaceRectUnderEdit(const QRect& form, const QPoint& editTopLeft, int editHeight, const QRect& workArea);

}  // namespace vm
