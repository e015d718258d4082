#pragma once
// Handing documents, web addresses and our own programs to the desktop.
// Only http, https and mailto addresses are opened (an address may come from
// data or a server reply), and the QQ chat address in its one form
// ("tencent://message/?uin=<digits>&Menu=yes"); programs are started only
// from the program folder.

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

// Opens a web or mail address, or an existing local file or folder ('\' in
// paths is taken as '/'), with the desktop's default handler. False for an
// empty text, another scheme, a missing file, or when the desktop refuses.
bool ShellOpen(const QString& pathOrUrl);

// Addresses that came from outside (a server reply): only http and https,
// never a mail address or a local file.
bool IsWebAddress(const QString& url);
// ShellOpen for such an address; false for anything that is not one.
bool OpenWebAddress(const QString& url);

// Starts a program of the program folder (looked up by FindProgram, so
// "Initdb.exe" finds "Initdb") detached, in its own folder. False when it is
// missing or cannot be started.
bool StartProgram(const QString& fileName, const QStringList& args = {});

enum class ShellCallKind { Open, Start };

struct ShellCall {
  ShellCallKind kind = ShellCallKind::Open;
  QString target;  // the URL or the absolute path
  QStringList args;
  QString workingDir;  // Start only
};

// Test hook: while installed, calls that passed the checks above are recorded
// and answered with result() instead of reaching the desktop.
class ShellHook {
 public:
  ShellHook();
  ~ShellHook();
  ShellHook(const ShellHook&) = delete;
  ShellHook& operator=(const ShellHook&) = delete;

  void setResult(bool result) { m_result = result; }
  bool result() const { return m_result; }
  const QList<ShellCall>& calls() const { return m_calls; }
  void clear() { m_calls.clear(); }

  static ShellHook* active();
  bool take(const ShellCall& call);

 private:
  QList<ShellCall> m_calls;
  bool m_result = true;
  ShellHook* m_previous = nullptr;
};

}  // namespace vm
