/*
 * Reads, writes and clears the main window's tool-bar layout in a Registry store opened on a
 * folder set once per process. The theme lives under one shared subkey, and each form's two window
 * states live under a subkey named after the form. States are stored as Base64 text and decoded
 * strictly on read, so a damaged value reads as absent rather than as a bad state. Each write
 * stops at the first value that fails and reports the store's error text.
 */
#include "mainwindow/frame/ToolBarLayout.h"

#include "platform/files/Registry.h"

namespace vm {

const QString ToolBarsKey = QStringLiteral("software\\Morbelux\\vomarkcrm\\ToolBars");

namespace {

// The folder handed to every Registry that ToolBarRegistry makes; empty until
// SetToolBarRegistryFolder runs.
QString g_folder;

QString themeKey() { return ToolBarsKey + QStringLiteral("\\Theme"); }
QString formKey(const QString& formName) { return ToolBarsKey + QLatin1Char('\\') + formName; }

const QString kTheme = QStringLiteral("Theme");
const QString kMainState = QStringLiteral("State");
const QString kLeftState = QStringLiteral("LeftState");

// The store holds single-line texts: a state goes in as Base64.
std::optional<QByteArray> readState(const Registry& registry, const QString& key, const QString& name) {
  if (!registry.valueExists(key, name)) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(registry.readString(key, name).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // A value that fails strict decoding, or that decodes to no bytes, counts as no state, so the
  // caller keeps its default layout.
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return decoded.decoded;
}

bool fail(const Registry& registry, QString* error) {
  if (error) *error = registry.errorString();
  return false;
}

}  // namespace

void SetToolBarRegistryFolder(const QString& folder) { g_folder = folder; }

Registry ToolBarRegistry() { return Registry(g_folder); }

ToolBarLayoutState ReadToolBarLayout(const Registry& registry, const QString& formName) {
  ToolBarLayoutState state;
  state.theme = registry.readString(themeKey(), kTheme).trimmed();
  state.mainState = readState(registry, formKey(formName), kMainState);
  state.leftState = readState(registry, formKey(formName), kLeftState);
  return state;
}

bool SaveToolBarLayout(Registry& registry, const QString& formName, const QString& theme,
                       const QByteArray& mainState, const QByteArray& leftState, QString* error) {
  // An empty theme leaves the stored one untouched, while both states are written every time, even
  // when empty.
  if (!theme.isEmpty() && !registry.writeString(themeKey(), kTheme, theme)) return fail(registry, error);
  if (!registry.writeString(formKey(formName), kMainState, QString::fromLatin1(mainState.toBase64())))
    return fail(registry, error);
  if (!registry.writeString(formKey(formName), kLeftState, QString::fromLatin1(leftState.toBase64())))
    return fail(registry, error);
  return true;
}

bool ClearToolBarLayout(Registry& registry, QString* error) {
  // Deleting the parent key removes the theme and the states of every form at once.
  if (!registry.deleteKey(ToolBarsKey)) return fail(registry, error);
  return true;
}

}  // namespace vm
