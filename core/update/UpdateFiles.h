#pragma once
// Update files left by the updater. It downloads new files into the program
// folder and leaves a list "*.vop" there saying what goes where; the main
// window carries the list out when it is created. Every path of a list is
// taken inside the program folder: an entry that would reach outside it is
// refused and reported as failed.

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

// One line of a list: six or more pieces separated by '%'. Folder names end
// with their separator ("dat\"); paths are formed by putting the pieces
// together as written.
struct UpdateFile {
  QString FileName;   // the new file, lying in the program folder
  QString TargetDir;  // its subfolder (empty: the program folder), or "Del"
  QString OldName;    // file to retire (backed up) or, for "Del", to delete
  QString OldDir;     // subfolder holding OldName
  bool Rename = false;
  QString NewName;  // name to give the new file after moving it
};

struct UpdateListLine {
  UpdateFile entry;
  bool valid = false;  // false: the rename flag is not a boolean text
};

// The entries of a list's lines in order; lines with fewer than six pieces
// are skipped.
QList<UpdateListLine> ParseUpdateList(const QStringList& lines);

// Carries out one entry against `folder` with replaced files kept in
// `bakFolder`. Never throws; files moved before a failing step stay moved.
bool ApplyUpdateEntry(const UpdateFile& entry, const QString& folder, const QString& bakFolder);

// Carries out the first "*.vop" list of the program folder (AppFolder when
// none is given) and reports each entry in one message. True only when the
// user chose to run the database tool for "Up3700.vop": the caller then
// ends the program.
bool ApplyPendingUpdates();
bool ApplyPendingUpdates(const QString& programFolder);

// The summary shown after a list: one note per entry.
QString UpdateSummary(const QStringList& notes);

}  // namespace vm
