#pragma once
// The temporary folder and temporary files (copies of attachments opened
// for viewing). Failures raise SystemError, which the caller reports.

#include <QString>

#include <stdexcept>

namespace vm {

class SystemError : public std::runtime_error {
 public:
  explicit SystemError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  QString message() const { return m_message; }

 private:
  QString m_message;
};

// A folder for temporary files, ending in '/': the system's temp folder, or
// else /tmp or /var/tmp, each created when missing. Raises SystemError when
// none can be used.
QString GetTempFolder();

// Creates a new, empty file in `folder` (the temp folder when empty) whose
// name starts with up to three characters of `prefix`, and returns its full
// name. Raises SystemError when the file cannot be created.
QString CreateTempFileName(const QString& folder, const QString& prefix);

// A fresh name for a temporary copy of fileName in `folder` (the temp folder
// when empty): `prefix`, a unique stem made from the name, and the part of
// fileName after its first '.' as the extension.
QString MakeTempCopyName(const QString& fileName, const QString& folder, const QString& prefix);

}  // namespace vm
