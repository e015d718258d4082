#pragma once
// The desktop's own choice of program, as the freedesktop.org settings hold
// it: the default application of a MIME type (mimeapps.list in the XDG
// config and data folders, the current desktop's own lists first) and the
// command of its desktop entry. Only the desktop's settings are read, never
// the program's data.

#include <QString>
#include <QStringList>

namespace vm {

// The current desktops, lower case, from XDG_CURRENT_DESKTOP ("gnome",
// "kde", "xfce", …); empty when it is not set.
QStringList CurrentDesktops();

// The desktop entries (ids such as "org.gnome.TextEditor.desktop") set as
// defaults for a MIME type, most wanted first, each once.
QStringList DefaultApplicationsFor(const QString& mimeType);

// A desktop entry's command: the program (an absolute path, found on the
// PATH for a plain name) and its arguments, with the field codes (%f, %U,
// …) that stand for files dropped, as nothing is opened. False for an
// entry that is missing, hidden, whose TryExec or program is not
// installed, or whose command cannot be read.
bool DesktopEntryCommand(const QString& desktopId, QString* program, QStringList* args);

// The Exec value split as the desktop entry format has it (double quotes,
// backslash escapes), field codes left out, "%%" kept as "%". False for an
// unbalanced quote or an empty command.
bool SplitDesktopExec(const QString& exec, QStringList* words);

}  // namespace vm
