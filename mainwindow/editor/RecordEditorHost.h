#pragma once
// What the record editor needs of the window it lives in: the page tabs and
// the panel holding them, the View item that shows that panel, the status
// bar, the customer view, the marked records, the attachments opened for
// viewing, the window's settings and the group tree's counts. The main
// window provides it; the editor knows nothing else of that window.

#include <QStringList>

class QAction;
class QLabel;
class QProgressBar;
class QTabWidget;
class QWidget;

namespace vm {

class CustomerView;
struct MainWindowSettings;

class RecordEditorHost {
 public:
  virtual ~RecordEditorHost() = default;

  // The window itself: the owner of the editor's actions, menus and boxes.
  virtual QWidget* hostWindow() = 0;
  virtual QTabWidget* editorPages() const = 0;
  virtual QWidget* editorPanel() const = 0;
  virtual QAction* showEditorAction() const = 0;
  virtual QLabel* statusText() const = 0;
  virtual QProgressBar* statusProgress() const = 0;
  virtual CustomerView* customerView() const = 0;
  // The records a command works on (marked in the grid), kept by the window.
  virtual QStringList& markedIds() = 0;
  virtual QStringList& openedAttachments() = 0;
  virtual const MainWindowSettings& settings() const = 0;
  virtual MainWindowSettings& settings() = 0;
  // The group tree's captions with their record counts, counted again.
  virtual void RecountNodeCaptions() = 0;
};

}  // namespace vm
