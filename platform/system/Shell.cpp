/*
 * Checks each open or start request, then gives it either to the installed ShellHook or to Qt's
 * desktop services and process launcher. ShellOpen sorts its text into an address, which must pass
 * the scheme checks, or a path, which must exist; StartProgram resolves names through FindProgram.
 * Hooks form a chain through g_hook and m_previous, so they must be destroyed in the reverse order
 * of their creation.
 */
#include "platform/system/Shell.h"

#include "platform/files/AppPaths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace vm {

namespace {

ShellHook* g_hook = nullptr;

// "C:\..." has a one-letter scheme and is a path, not an address.
bool looksLikeUrl(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
}

// The QQ chat address is allowed in its one form, built from a number.
bool isQQChatAddress(const QString& text) {
  // Anchored at both ends and matched on the trimmed text as given, not on the parsed URL, so
  // extra parameters fail.
  static const QRegularExpression form(QStringLiteral("^tencent://message/\\?uin=[0-9]+&Menu=yes$"));
  return form.match(text).hasMatch();
}

bool allowedScheme(const QUrl& url, const QString& text) {
  const QString scheme = url.scheme().toLower();
  // The scheme comparison ignores case; any scheme outside these four is refused.
  if (scheme == QLatin1String("tencent")) return isQQChatAddress(text);
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

}  // namespace

bool ShellOpen(const QString& pathOrUrl) {
  const QString text = pathOrUrl.trimmed();
  if (text.isEmpty()) return false;

  QUrl url;
  ShellCall call;
  call.kind = ShellCallKind::Open;
  if (looksLikeUrl(text)) {
    url = QUrl(text, QUrl::TolerantMode);
    if (!url.isValid() || !allowedScheme(url, text)) return false;
    // The recorded target is the parsed URL's string, which can differ from the input text.
    call.target = url.toString();
  } else {
    QString path = text;
    path.replace('\\', '/');
    const QFileInfo info(path);
    if (!info.exists()) return false;
    // The hook and the desktop are both given the absolute path of the file.
    call.target = info.absoluteFilePath();
    url = QUrl::fromLocalFile(call.target);
  }
  if (g_hook) return g_hook->take(call);
  return QDesktopServices::openUrl(url);
}

bool IsWebAddress(const QString& url) {
  const QUrl address(url.trimmed(), QUrl::TolerantMode);
  const QString scheme = address.scheme().toLower();
  // Unlike ShellOpen, a host is required, so "http:foo" fails here.
  return address.isValid() && !address.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// IsWebAddress runs first, then ShellOpen's own scheme checks.
bool OpenWebAddress(const QString& url) { return IsWebAddress(url) && ShellOpen(url); }

bool StartProgram(const QString& fileName, const QStringList& args) {
  const QString program = FindProgram(fileName);
  if (program.isEmpty()) return false;
  ShellCall call;
  call.kind = ShellCallKind::Start;
  call.target = program;
  call.args = args;
  // The program starts in its own folder, whatever the current working directory.
  call.workingDir = QFileInfo(program).absolutePath();
  if (g_hook) return g_hook->take(call);
  return QProcess::startDetached(call.target, call.args, call.workingDir);
}

// Installs this hook and remembers the one before it; the destructor puts that one back.
ShellHook::ShellHook() : m_previous(g_hook) { g_hook = this; }
ShellHook::~ShellHook() { g_hook = m_previous; }
ShellHook* ShellHook::active() { return g_hook; }

// Every call is recorded, then answered with the current m_result, which is true until setResult
// changes it.
bool ShellHook::take(const ShellCall& call) {
  m_calls.append(call);
  return m_result;
}

}  // namespace vm
