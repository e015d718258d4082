#include "mainwindow/view/CustomerGrid.h"

#include "mainwindow/frame/MainWindowIds.h"
#include "mainwindow/view/RecordColors.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

#include <algorithm>

namespace vm {

CustomerGridModel::CustomerGridModel(Dataset* dataset, QObject* parent) : DatasetModel(dataset, parent) {
  setReadOnly(true);
}

QString CustomerGridModel::clientIdAt(int row) const {
  Dataset* ds = dataset();
  // A row between a shown tail and the rows read from the front has no
  // record until the keys behind the tail are read: a selection naming it
  // waits for them.
  if (ds && ds->isInGap(row) && !ds->waitForRowsBehind()) return {};
  if (!ds || row < 0 || row >= ds->loadedRowCount()) return {};
  const int field = ds->fieldIndex(QStringLiteral("ClientID"));
  if (field < 0) return {};
  return ds->valueAt(row, field).toString();
}

QVariant CustomerGridModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::ForegroundRole && index.isValid()) {
    Dataset* ds = dataset();
    const int field = ds ? ds->fieldIndex(QStringLiteral("TextColor")) : -1;
    if (field < 0 || index.row() >= ds->loadedRowCount()) return {};
    if (const auto color = RecordTextColor(ds->valueAt(index.row(), field))) return *color;
    return {};
  }
  return DatasetModel::data(index, role);
}

Qt::ItemFlags CustomerGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = DatasetModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList CustomerGridModel::mimeTypes() const { return {QString::fromLatin1(ClientIdsMimeType)}; }

QMimeData* CustomerGridModel::mimeData(const QModelIndexList& indexes) const {
  QList<int> rows;
  QSet<int> seen;
  for (const QModelIndex& i : indexes)
    if (i.isValid() && !seen.contains(i.row())) {
      seen.insert(i.row());
      rows << i.row();
    }
  std::sort(rows.begin(), rows.end());
  QStringList ids;
  for (int row : rows) {
    const QString id = clientIdAt(row);
    if (!id.isEmpty()) ids << id;
  }
  if (ids.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(ClientIdsMimeType), ids.join(QLatin1Char('\n')).toUtf8());
  return mime;
}

GridEndReader::GridEndReader(QTableView* grid, DatasetModel* model, QObject* parent)
    : QObject(parent), m_grid(grid), m_model(model) {
  grid->installEventFilter(this);
  QScrollBar* bar = grid->verticalScrollBar();
  // The view itself reads a few more rows whenever the bar meets its
  // bottom (a wheel, a page step); only a drag released there or a move
  // "to the bottom" asks for the end.
  connect(bar, &QAbstractSlider::sliderMoved, this,
          [this, bar](int position) { m_draggedToBottom = position >= bar->maximum(); });
  // With every row read already it is plain scrolling: the current row stays.
  connect(bar, &QAbstractSlider::sliderReleased, this, [this] {
    if (std::exchange(m_draggedToBottom, false) && m_model->canFetchMore({}))
      QTimer::singleShot(0, this, &GridEndReader::goToEnd);
  });
  connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderToMaximum && m_model->canFetchMore({}))
      QTimer::singleShot(0, this, &GridEndReader::goToEnd);
  });
  if (Dataset* ds = model->dataset()) connect(ds, &Dataset::readingBehindEnded, this, &GridEndReader::behindEnded);
}

std::function<void(int)> GridEndReader::progressReport(const std::shared_ptr<bool>& ended,
                                                       const std::shared_ptr<bool>& shown) {
  // A report may still be queued when the reading ends: it is dropped.
  const auto progress = ProgressOnGui(this, [this, ended, shown](int rows, int) {
    if (*ended) return;
    *shown = true;
    m_progressText = QStringLiteral("正在读取到最后一条记录：%1 条，按 Esc 停止").arg(rows);
    emit statusChanged(m_progressText);
  });
  return [progress](int rows) { progress(rows, 0); };
}

bool GridEndReader::readToEnd() {
  Dataset* ds = m_model->dataset();
  if (m_busy || !ds || !m_model->canFetchMore({})) return true;
  m_busy = true;
  const auto ended = std::make_shared<bool>(false), shown = std::make_shared<bool>(false);
  const QPointer<GridEndReader> self(this);
  bool done = false;
  QString failure;
  {
    // Beside the window's loop, input held back and Esc stopping, unless
    // the caller runs its waits its own way.
    std::optional<BesideOpenings> beside;
    if (!BesideRunnerInstalled()) beside.emplace();
    try {
      done = ds->readKeysToEnd(progressReport(ended, shown));
    } catch (const DbError& e) {
      failure = e.message();
    }
  }
  *ended = true;
  if (!self) return false;
  m_busy = false;
  // Rows read on from the front that ended early: not the end (the
  // dataset's readFailed tells the user).
  const bool cutShort = done && !ds->readError().isEmpty();
  if (cutShort) done = false;
  if (!done && failure.isEmpty() && !cutShort)
    emit statusChanged(QString::fromUtf8(kStoppedMessage));
  else if (*shown)
    emit statusChanged(QString());
  if (!failure.isEmpty())
    ShowMessageBox(failure, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_grid);
  return done;
}

bool GridEndReader::reachEnd() {
  Dataset* ds = m_model->dataset();
  if (m_busy || !ds || ds->readingBehind() || !m_model->canFetchMore({})) return true;
  auto ended = std::make_shared<bool>(false), shown = std::make_shared<bool>(false);
  Dataset::TailReading tail = Dataset::TailReading::NotPossible;
  QString failure;
  m_busy = true;
  const QPointer<GridEndReader> self(this);
  {
    // The last rows are read beside the window's loop, and so are the
    // waits of a move into the rows before them.
    std::optional<BesideOpenings> beside;
    if (!BesideRunnerInstalled()) beside.emplace();
    try {
      tail = ds->showTail(progressReport(ended, shown));
    } catch (const DbError& e) {
      failure = e.message();
    }
  }
  if (!self) return false;
  m_busy = false;
  if (!failure.isEmpty()) {
    ShowMessageBox(failure, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_grid);
    return false;
  }
  switch (tail) {
    case Dataset::TailReading::Shown:
      m_tailShown = true;
      m_behindEnded = ended;
      m_behindShown = shown;
      m_progressAfterMove = true;
      m_progressText = QStringLiteral("正在读取到最后一条记录，按 Esc 停止");
      emit statusChanged(m_progressText);
      if (!m_watchingStopKeys) {
        qApp->installEventFilter(this);
        m_watchingStopKeys = true;
      }
      return true;
    case Dataset::TailReading::Stopped:
      emit statusChanged(QString::fromUtf8(kStoppedMessage));
      return false;
    case Dataset::TailReading::NotPossible:
      break;
  }
  return readToEnd();
}

void GridEndReader::behindEnded(bool whole, bool stopped, const QString& error) {
  if (m_behindEnded) *m_behindEnded = true;
  m_behindEnded.reset();
  m_behindShown.reset();
  if (m_watchingStopKeys) {
    qApp->removeEventFilter(this);
    m_watchingStopKeys = false;
  }
  emit statusChanged(stopped ? QString::fromUtf8(kStoppedMessage) : QString());
  if (whole) {
    // The rows between now hold their records; the current one may have
    // moved by the few records the count was off.
    m_grid->viewport()->update();
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid() && current.row() >= m_model->rowCount() - 2) m_grid->scrollTo(current);
  }
  if (!error.isEmpty())
    QTimer::singleShot(0, this, [this, error] {
      ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_grid);
    });
}

void GridEndReader::showProgressAfterMove() {
  if (!std::exchange(m_progressAfterMove, false)) return;
  // The move named its record in the status pane; while the rows before
  // it are read, their progress is what the pane shows.
  QTimer::singleShot(0, this, [this] {
    Dataset* ds = m_model->dataset();
    if (ds && ds->readingBehind()) emit statusChanged(m_progressText);
  });
}

void GridEndReader::moveAgainLater(const std::function<void()>& move) {
  // A timer, not a posted call: posted events (the paint among them) run
  // before the loop's timers in the turn after the rows went in, so only
  // a timer lets that turn end first.
  QTimer::singleShot(1, Qt::PreciseTimer, this, [this, move] {
    // Not after a stop that dropped the tail meanwhile (the move would
    // read it again).
    Dataset* ds = m_model->dataset();
    if (ds && (ds->readingBehind() || !m_model->canFetchMore({}))) move();
  });
}

void GridEndReader::goToEnd() {
  if (m_model->canFetchMore({})) {
    if (!reachEnd()) return;
    if (std::exchange(m_tailShown, false)) {
      moveAgainLater([this] { goToEnd(); });
      return;
    }
  }
  const int last = m_model->rowCount() - 1;
  if (last >= 0 && m_model->columnCount() > 0) {
    const int column = std::max(0, m_grid->currentIndex().column());
    m_grid->setCurrentIndex(m_model->index(last, column));
    m_grid->scrollToBottom();
  }
  showProgressAfterMove();
}

void GridEndReader::selectRow(int row) {
  if (row < 0 || m_model->columnCount() == 0) return;
  const QModelIndex target = m_model->index(row, std::max(0, m_grid->currentIndex().column()));
  m_grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_grid->scrollTo(target);
}

bool GridEndReader::eventFilter(QObject* watched, QEvent* event) {
  if (m_watchingStopKeys && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == m_grid->window()) {
    // The stop keys of the reading behind a shown tail, wherever the focus
    // is in the grid's window.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_T && key->modifiers() == Qt::ControlModifier)) {
      if (Dataset* ds = m_model->dataset()) ds->stopReadingBehind();
      return true;
    }
  }
  if (watched == m_grid && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    // Ctrl+End, with Shift too: the view then moves to the last row of the
    // whole result. End alone stays in its row.
    if (key->key() == Qt::Key_End && ctrl && m_model->canFetchMore({})) {
      if (!reachEnd()) return true;  // a stop leaves the grid where it was
      if (std::exchange(m_tailShown, false)) {
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        moveAgainLater([this, modifiers] {
          QKeyEvent again(QEvent::KeyPress, Qt::Key_End, modifiers);
          QCoreApplication::sendEvent(m_grid, &again);
        });
        return true;
      }
    }
    if (key->key() == Qt::Key_End && ctrl) showProgressAfterMove();
    // Without Shift the record moved to becomes the one selected, as a
    // click makes it (Qt's own Ctrl moves would keep the old selection,
    // and the status pane would name a record no longer current).
    if ((key->key() == Qt::Key_End || key->key() == Qt::Key_Home) && ctrl && !shift) {
      selectRow(key->key() == Qt::Key_End ? m_model->rowCount() - 1 : 0);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void ApplyAlternateRows(QTableView* grid, bool on) {
  QPalette p = grid->palette();
  p.setColor(QPalette::AlternateBase, kEvenRowColor);
  grid->setPalette(p);
  grid->setAlternatingRowColors(on);
}

}  // namespace vm
