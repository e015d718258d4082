/*
 * Decides before the application starts whether any Qt platform plugin it would try can reach a
 * display, and builds the Chinese message shown when none can. The platform list comes from
 * -platform, then QT_QPA_PLATFORM, then "wayland;xcb"; the X display comes from -display, then
 * DISPLAY. xcb counts when an XCB connection opens without error, or always when built without
 * XCB; wayland counts when its socket file exists.
 */
#include "platform/ui/DisplayCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef VM_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vm {

namespace {

QString argumentAfter(int argc, char** argv, const char* option) {
  // Stopping at i + 1 < argc keeps the value in bounds, so an option given last with no value
  // yields an empty string.
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], option) == 0) return QString::fromLocal8Bit(argv[i + 1]);
  return {};
}

bool x11Reachable(const QString& display) {
  if (display.isEmpty()) return false;
#ifdef VM_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
  const bool ok = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  return ok;
#else
  return true;
#endif
}

bool waylandReachable() {
  const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (name.isEmpty()) return false;
  // A relative name is looked up under XDG_RUNTIME_DIR; without that variable the socket counts as
  // absent.
  if (QDir::isAbsolutePath(name)) return QFileInfo::exists(name);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(name));
}

}  // namespace

bool DisplayAvailable(int argc, char** argv) {
  QString platforms = argumentAfter(argc, argv, "-platform");
  if (platforms.isEmpty()) platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (platforms.isEmpty()) platforms = QStringLiteral("wayland;xcb");
  QString display = argumentAfter(argc, argv, "-display");
  if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
  // Qt tries the platforms in turn: one that works is enough.
  for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // Only the text before the first colon names the plugin, so "xcb:option" still matches xcb.
    const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb")) {
      if (x11Reachable(display)) return true;
    } else if (name.startsWith(QLatin1String("wayland"))) {
      if (waylandReachable()) return true;
    } else {
      return true;  // offscreen, minimal, vnc, eglfs: no desktop display needed
    }
  }
  return false;
}

QString NoDisplayMessage(const QString& program, const QString& hint) {
  QString text = QStringLiteral(
                     "%1 需要图形界面，但没有找到可用的显示（DISPLAY 或 WAYLAND_DISPLAY 未设置，或连接不上）。"
                     "请在桌面环境中运行。")
                     .arg(program);
  if (!hint.isEmpty()) text += QLatin1Char('\n') + hint;
  return text;
}

}  // namespace vm
