/*
 * Registers autostart, looks up the user's standard folders, answers whether the machine is online
 * and places drop-down rectangles on screen. SetAutoStart and IsAutoStart hand the work to the
 * Registry helpers. The only state is the test override for the online answer, which is checked
 * before the system is asked. Placement is plain arithmetic on the rectangles passed in.
 */
#include "platform/system/SystemHelpers.h"

#include "platform/files/Registry.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QStandardPaths>

namespace vm {

namespace {
// When it holds a value, IsInternetConnected returns that value without asking the system.
std::optional<bool> g_onlineOverride;

// The whole trimmed command is treated as one path. For example, if "/opt/vm/vomarkcrm.exe" does
// not exist but "/opt/vm/vomarkcrm" is a regular file, the latter is used; otherwise the trimmed
// text is returned unchanged.
QString programOfCommand(const QString& command) {
  QString path = command.trimmed();
  if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !QFileInfo::exists(path)) {
    const QString bare = path.chopped(4);
    if (QFileInfo(bare).isFile()) return bare;
  }
  return path;
}

// Without a reachability backend: some interface that is up and not the
// loopback carries an address beyond its own link.
bool hasRoutableInterface() {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      // An interface whose only addresses are link-local, such as 169.254.x.x or fe80::, does not
      // count as a route out.
      if (!ip.isLoopback() && !ip.isLinkLocal()) return true;
    }
  }
  return false;
}
}  // namespace

bool SetAutoStart(bool enable, const QString& valueName, const QString& command) {
  // Switching off passes an empty command along with the entry name.
  return SetAutostart(valueName, enable ? programOfCommand(command) : QString(), enable);
}

bool IsAutoStart(const QString& valueName) { return IsAutostart(valueName); }

QString GetShellFolder(const QString& valueName) {
  static const struct {
    const char* name;
    QStandardPaths::StandardLocation location;
  } kFolders[] = {
      {"Personal", QStandardPaths::DocumentsLocation},
      {"Desktop", QStandardPaths::DesktopLocation},
      {"My Pictures", QStandardPaths::PicturesLocation},
      {"My Music", QStandardPaths::MusicLocation},
      {"My Video", QStandardPaths::MoviesLocation},
      {"AppData", QStandardPaths::GenericConfigLocation},
      {"Local AppData", QStandardPaths::GenericDataLocation},
      {"Templates", QStandardPaths::TemplatesLocation},
      {"Fonts", QStandardPaths::FontsLocation},
  };
  for (const auto& folder : kFolders) {
    // Names match without regard to case, so "desktop" finds the Desktop entry.
    if (valueName.compare(QLatin1String(folder.name), Qt::CaseInsensitive) != 0) continue;
    // Trailing slashes are stripped, but a lone "/" is kept because the loop stops at one
    // character.
    QString path = QStandardPaths::writableLocation(folder.location);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
  }
  return {};
}

void SetInternetConnectedOverride(std::optional<bool> connected) { g_onlineOverride = connected; }

bool IsInternetConnected() {
  if (g_onlineOverride) return *g_onlineOverride;
  // An already loaded backend is reused. Otherwise a reachability backend is loaded, and this is
  // tried again on each call until one loads.
  if (QNetworkInformation::instance() ||
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    QNetworkInformation* info = QNetworkInformation::instance();
    // A backend that cannot tell (Unknown) falls through to the interface scan rather than
    // answering offline.
    if (info->supports(QNetworkInformation::Feature::Reachability) &&
        info->reachability() != QNetworkInformation::Reachability::Unknown)
      return info->reachability() == QNetworkInformation::Reachability::Online;
  }
  return hasRoutableInterface();
}

QRect PlaceRectUnderEdit(const QRect& form, const QPoint& editTopLeft, int editHeight, const QRect& workArea) {
  // Edges as left/top/right/bottom with right and bottom exclusive, as the
  // work area of the desktop is given.
  int width = form.width();
  int height = form.height();
  int left = editTopLeft.x();
  int top = editTopLeft.y() + editHeight + 1;
  const int areaLeft = workArea.left();
  const int areaTop = workArea.top();
  const int areaRight = workArea.left() + workArea.width();
  const int areaBottom = workArea.top() + workArea.height();

  // Clamping the width first means that moving left to the right edge can never push the form past
  // the left edge.
  if (width > workArea.width()) width = workArea.width();
  if (left + width > areaRight) left = areaRight - width;
  if (left < areaLeft) left = areaLeft;
  const int roomBelow = areaBottom - editTopLeft.y() - editHeight;
  const int roomAbove = editTopLeft.y() - areaTop;
  // Worked example: work area (0,0,1920,1040), a form of 300x400, an edit at (1800,900) with
  // height 20. The left edge becomes 1620. Below the edit the top would be 921, and 921+400
  // exceeds 1040. Room below is 120 and room above is 900, so the top becomes 500, giving the
  // rectangle (1620,500,300,400).
  if (top + height > areaBottom && roomBelow < roomAbove) top = editTopLeft.y() - height;
  // After flipping above with too little room, the top is pinned to the work area and the height
  // shrinks by the overshoot.
  if (top < areaTop) {
    height -= areaTop - top;
    top = areaTop;
  }
  // When the form stays below because there is at least as much room there, it is cut to end at
  // the work area's bottom.
  if (top + height > areaBottom) height = areaBottom - top;
  return QRect(left, top, width, height);
}

}  // namespace vm
