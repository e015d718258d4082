#pragma once
// The template files of a folder.

#include <QString>
#include <QStringList>

namespace vm::report {

// The names of the "*.fr3" files in `folder` that hold a ".", sorted.
QStringList ListTemplateFiles(const QString& folder);

// Whether `name` is a plain template file name (no folder part, no "..",
// ending in ".fr3"), so a template is only ever written inside its folder.
bool IsTemplateFileName(const QString& name);

}  // namespace vm::report
