// Config.ini and the main window: the layout and view keys applied at the
// first showing and collected again at the close. Keys of parts that are not
// on the window yet keep the values read, so a save never loses them.
#include "mainwindow/frame/MainWindow.h"

#include "controls/Splitter.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/ShellView.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <array>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <array>

namespace vm {

namespace {

void setShown(QAction* item, QWidget* control, bool shown) {
  item->setChecked(shown);
  control->setVisible(shown);
}

// The stored position and client size made usable: no larger than the free
// area of the screen the window mostly lies on (the primary one when it lies
// on none), and moved onto that screen when its title bar could not be
// reached. Config.ini may come from another desk, or hold anything at all.
QRect placedOnScreen(int left, int top, int width, int height) {
  // Bounded first, so that the rectangle's arithmetic cannot overflow.
  constexpr int kFar = 1 << 20;
  QRect wanted(qBound(-kFar, left, kFar), qBound(-kFar, top, kFar), qBound(1, width, kFar), qBound(1, height, kFar));
  const QScreen* target = QGuiApplication::primaryScreen();
  qint64 best = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = wanted.intersected(screen->availableGeometry());
    const qint64 area = qint64(common.width()) * common.height();
    if (area > best) {
      best = area;
      target = screen;
    }
  }
  if (!target) return wanted;
  const QRect free = target->availableGeometry();
  wanted.setSize(wanted.size().boundedTo(free.size()));
  // A point on the title bar, left of its buttons.
  const QPoint grip(wanted.left() + qMin(100, wanted.width() / 2), wanted.top() + 10);
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(grip)) return wanted;
  wanted.moveLeft(qBound(free.left(), wanted.left(), free.right() - wanted.width() + 1));
  wanted.moveTop(qBound(free.top(), wanted.top(), free.bottom() - wanted.height() + 1));
  return wanted;
}

// The [View] Tab… keys, page by page.
std::array<std::pair<MainWindowServices::EditorPage, bool*>, 8> editorPageFlags(MainWindowSettings& s) {
  using P = MainWindowServices::EditorPage;
  return {{{P::Normal, &s.TabNormal},
           {P::Person, &s.TabPerson},
           {P::Company, &s.TabCo},
           {P::FastInput, &s.TabInput},
           {P::Card, &s.TabCard},
           {P::Detail, &s.TabDetail},
           {P::Contact, &s.TabContact},
           {P::Attachment, &s.TabAttachment}}};
}

}  // namespace

std::function<QRect()> MainWindow::FreeScreenArea = [] {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
};

QRect FirstMainWindowRect(const QRect& freeArea) {
  // Most of the screen, centred: the grid and the record editor above it
  // both need room. Never smaller than the window of the stored defaults,
  // never larger than the screen.
  const QSize wanted = QSize(freeArea.width() * 85 / 100, freeArea.height() * 85 / 100)
                           .expandedTo(QSize(792, 554))
                           .boundedTo(freeArea.size());
  QRect rect(QPoint(), wanted);
  rect.moveCenter(freeArea.center());
  return rect;
}

void MainWindow::LoadSettings() {
  const QString folder = settingsFolder();
  const QString fileName = ConfigFilePath(folder);
  LoadConfigFile(fileName, folder, &FSettings, &ProgramOptions);
  IniFile ini(fileName);
  // The first start in this program folder: no place stored yet.
  const QRect freeArea = FreeScreenArea ? FreeScreenArea() : QRect();
  if (freeArea.isValid() && !ini.valueExists(QStringLiteral("Path"), QStringLiteral("Width")) &&
      !ini.valueExists(QStringLiteral("Path"), QStringLiteral("Height")) && !FSettings.Maximized) {
    const QRect first = FirstMainWindowRect(freeArea);
    FSettings.Left = first.left();
    FSettings.Top = first.top();
    FSettings.Width = first.width();
    FSettings.Height = first.height();
  }
  applyLayout();
  RunFirstRunStep(ini);
}

void MainWindow::applyLayout() {
  const MainWindowSettings& s = FSettings;
  const QRect placed =
      placedOnScreen(s.Left, s.Top, s.Maximized ? width() : s.Width, s.Maximized ? height() : s.Height);
  move(placed.topLeft());
  if (s.Maximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  else
    resize(placed.size());

  setShown(BXItemViewToolbar, bxbarTool, s.ToolEnable);
  setShown(NStatusBar, RzSBar, s.StateEnable);
  setShown(BXItemViewTree, PLeft, s.TreeEnable);
  setShown(BXItemViewGrid, PRbot, s.GridEnable);
  FClientView->setGridShown(s.GridEnable);
  BXItemViewPY->setChecked(s.FilterEnable);
  FClientView->setPinyinBarShown(s.FilterEnable);
  BXItemViewInfo->setChecked(s.DisplayEnable);
  showEditorPanel(s.DisplayEnable);
  BXItemGridUP->setChecked(s.GridPosition);
  placeEditorPanel(s.GridPosition);

  FSortTerms = s.SortTerms;
  FClientView->SetSortTerms(FSortTerms);
  FCardStyle = s.CardStyle;
  FFindView = static_cast<qint16>(s.FindView);
  FDefaultViewPage = static_cast<qint16>(s.DefaultViewPage);
  FFindAtOnce = s.FindAtOnce;
  FClientView->setFindAtOnce(FFindAtOnce);
  if (FDefaultViewPage >= 0 && FDefaultViewPage < PageControlM->count())
    PageControlM->setCurrentIndex(FDefaultViewPage);

  // The editor pages get the room their editors ask for, up to half the
  // work area; the grid takes the rest.
  {
    const int workHeight = qMax(200, (s.Maximized ? height() : placed.height()) - 160);
    const int editorHeight = qMin(PRtop->sizeHint().height(), workHeight / 2);
    const int gridHeight = qMax(1, workHeight - editorHeight);
    if (SplitterRight->indexOf(PRtop) == 0)
      SplitterRight->setSizes({editorHeight, gridHeight});
    else
      SplitterRight->setSizes({gridHeight, editorHeight});
  }

  const int windowWidth = s.Maximized ? width() : placed.width();
  const int treeWidth = EffectiveTreeWidth(s.TreeWidth, windowWidth);
  SplitterLeftAndRight->setSizes({treeWidth, qMax(1, windowWidth - treeWidth)});

  for (const auto& [page, shown] : editorPageFlags(FSettings)) setEditorPageShown(page, *shown);
  FEditor->BXItemTEdit->setChecked(s.EditState);
  FEditor->BXItemRecordEdit->setChecked(s.EditState);
  FEditor->BXItemTEditClick();

  BXItemShowLogin->setChecked(ProgramOptions.IsShowLogin);
  applyAlternatingRows();
  m_shell->applySettings(s);
}

void MainWindow::collectLayout() {
  MainWindowSettings& s = FSettings;
  s.Maximized = isMaximized();
  s.Top = pos().y();
  s.Left = pos().x();
  s.Height = height();
  s.Width = width();

  s.ToolEnable = BXItemViewToolbar->isChecked();
  s.StateEnable = NStatusBar->isChecked();
  s.TreeEnable = BXItemViewTree->isChecked();
  s.GridEnable = BXItemViewGrid->isChecked();
  s.DisplayEnable = BXItemViewInfo->isChecked();
  s.GridPosition = BXItemGridUP->isChecked();
  s.FilterEnable = BXItemViewPY->isChecked();

  FSortTerms = FClientView->sortTerms();
  s.SortTerms = FSortTerms;
  s.CardStyle = FCardStyle;
  s.FindView = FFindView;
  s.DefaultViewPage = FDefaultViewPage;
  s.FindAtOnce = FFindAtOnce;
  for (const auto& [page, shown] : editorPageFlags(s)) *shown = editorPageShown(page);
  s.EditState = FEditor->BXItemTEdit->isChecked();
  m_shell->collectSettings(s);
  if (PLeft->isVisible()) {
    const QList<int> sizes = SplitterLeftAndRight->sizes();
    if (!sizes.isEmpty() && sizes.first() > 0) s.TreeWidth = sizes.first();
  }
}

void MainWindow::SaveSettings() {
  collectLayout();
  QString error;
  if (!SaveConfigFile(ConfigFilePath(settingsFolder()), FSettings, ProgramOptions, &error)) {
    ShowMessageBox(QStringLiteral("无法保存配置文件 Config.ini：") + error, QStringLiteral("错误"),
                   QMessageBox::Warning);
  }
}

void MainWindow::applyAlternatingRows() {
  if (FClientView->BXItemConColor) FClientView->BXItemConColor->setChecked(ProgramOptions.isConColor);
  FClientView->SetAlternateRows(ProgramOptions.isConColor);
}

}  // namespace vm
