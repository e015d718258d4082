#pragma once
// The tool-bar layout of the main window in the per-user Registry store:
// the theme under ToolBars\Theme, value "Theme", and the dock positions of
// the tool bars and tool windows under ToolBars\<form name>. "清空布局"
// deletes the whole ToolBars key; the layout then stays until the next start.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vm {

class Registry;

extern const QString ToolBarsKey;  // "software\Morbelux\vomarkcrm\ToolBars"

// Tests keep the store in a folder of their own; empty is the user's.
void SetToolBarRegistryFolder(const QString& folder);
Registry ToolBarRegistry();

struct ToolBarLayoutState {
  QString theme;  // empty when none is stored
  // Opaque states of the main window and of the left panel; absent when
  // none is stored or the stored text is not a state.
  std::optional<QByteArray> mainState;
  std::optional<QByteArray> leftState;
};

ToolBarLayoutState ReadToolBarLayout(const Registry& registry, const QString& formName);
// Stores the theme (when one is given) and both states. False with *error
// when the store could not be written.
bool SaveToolBarLayout(Registry& registry, const QString& formName, const QString& theme,
                       const QByteArray& mainState, const QByteArray& leftState, QString* error = nullptr);
bool ClearToolBarLayout(Registry& registry, QString* error = nullptr);

}  // namespace vm
