#pragma once
// Prefix lists shown in a list box, one sorted prefix a line, and the
// "共有 %d 段" count the prefix dialogs show beside it.

#include <QString>

class QLabel;
class QListWidget;
class QWidget;

namespace vm {

class XmlSettings;

// Writes the settings file now; a failure is told in a box. False then.
bool SaveSmsSettings(XmlSettings& ini, QWidget* parent);

// ListBoxToCommaText: the items in list order joined by ",".
QString ListBoxToCommaText(const QListWidget* box);
// CommaTextToListBox: the box filled from a stored prefix list, sorted.
void CommaTextToListBox(QListWidget* box, const QString& text);
void ShowPrefixCount(QLabel* label, const QListWidget* box);
// Deletes the selected lines.
void DeleteSelectedLines(QListWidget* box);

}  // namespace vm
