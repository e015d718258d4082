#include "mainwindow/view/CustomerView.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/fields/FieldSettings.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewQuery.h"
#include "dialogs/common/GridBuilders.h"
#include "dialogs/common/PromptTimeout.h"
#include "mainwindow/view/CustomerGrid.h"
#include "platform/database/BackgroundCount.h"
#include "platform/database/Dataset.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/system/Clock.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/GridColumns.h"
#include "platform/ui/GridCopy.h"
#include "platform/ui/GridHeaders.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PlaceUnderEdit.h"
#include "platform/ui/WorkBeside.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace vm {

namespace {

// Openings read their first rows beside the loop: the loop turns (paints
// what the click changed, keeps its timers) once they take longer than
// this, well before the user would notice.
constexpr int kOpeningQuickMs = 3;

const char kEditPending[] = "当前处于插入或编辑状态下，尚未保存，您要保存吗？\n\n选择\"是\"则保存当前操作!";
const int kMaxFilterValues = 500;

// The grid paints again once the loop's timers have run: posted events (the
// paint among them) run before them, so a timer and not a posted call.
// Unless a later opening under way holds it still.
void paintGridNextTurn(QWidget* grid, const bool* busy) {
  QTimer::singleShot(1, Qt::PreciseTimer, grid, [grid, busy] {
    if (!*busy) grid->setUpdatesEnabled(true);
  });
}

// Restores the cursor however an opening ends, and the grid's painting a
// turn of the loop's timers later: the opening's turn paints what else it
// changed (the tree's focus), the grid's new rows come in a turn of their
// own, so the window is never held for both at once; the window is told
// (listOpening) to hold what else the opening changes (the editor's record)
// until after the grid. A later opening under way keeps the grid as it is
// until it ends itself.
class OpeningGuard {
 public:
  OpeningGuard(CustomerView* view, bool& busy) : m_grid(view->cxGDB), m_busy(busy) {
    emit view->listOpening();
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_grid->setUpdatesEnabled(false);
  }
  ~OpeningGuard() {
    QApplication::restoreOverrideCursor();
    m_busy = false;
    if (!m_grid->isVisible()) {
      m_grid->setUpdatesEnabled(true);
      return;
    }
    paintGridNextTurn(m_grid, &m_busy);
  }

 private:
  QWidget* m_grid;
  bool& m_busy;
};

QString fieldValueText(Dataset* ds, const QString& field) {
  const int f = ds->fieldIndex(field);
  if (f < 0 || ds->currentRow() < 0) return {};
  return ds->valueAt(ds->currentRow(), f).toString();
}

}  // namespace

CustomerView::CustomerView(DataModule* dm, QWidget* parent)
    : QWidget(parent),
      m_dm(dm),
      m_query(dm->QryViewClient),
      m_counter(new BackgroundCount(this)),
      m_model(new CustomerGridModel(dm->QryViewClient, this)) {
  setObjectName(QStringLiteral("ClientView"));
  // The grid shows its column headers before the first node is opened.
  m_model->setHeadersWhileClosed(true);
  // Any number of customers in bounded memory: rows are read as the grid
  // scrolls and kept around where it shows them.
  m_query->setRowWindow(kRowWindow);
  connect(m_counter, &BackgroundCount::counted, this, [this](quint64 ticket, int count) {
    if (ticket != m_countTicket || !m_countDone) return;
    const auto done = std::move(m_countDone);
    m_countDone = nullptr;
    m_query->reserveRows(count);
    m_shownCount = count;
    done(count);
    // A whole result selected before its count came is named now.
    if (m_allSelected) onSelectionChanged();
    emit countDone();
  });
  connect(m_counter, &BackgroundCount::failed, this, [this](quint64 ticket, const QString& message) {
    if (ticket != m_countTicket) return;
    m_countDone = nullptr;
    m_nodePending = false;
    emit statusPane1Changed(QueryFailedText(message));
    emit countDone();
  });
  buildSearchBox();

  cxGDB = new QTableView(this);
  cxGDB->setObjectName(QStringLiteral("cxGDB"));
  cxGDB->setVerticalHeader(new IndicatorHeader(cxGDB));
  cxGDB->setHorizontalHeader(new CaptionHeader(cxGDB));
  cxGDB->setModel(m_model);
  cxGDB->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGDB->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGDB->setDragEnabled(true);
  cxGDB->setDragDropMode(QAbstractItemView::DragOnly);
  cxGDB->setDefaultDropAction(Qt::CopyAction);
  cxGDB->setWordWrap(false);
  cxGDB->horizontalHeader()->setSectionsMovable(true);
  cxGDB->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  cxGDB->verticalHeader()->setDefaultSectionSize(cxGDB->fontMetrics().height() + 6);
  {
    QPalette p = cxGDB->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, kInactiveSelectionColor);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    cxGDB->setPalette(p);
  }
  m_model->bindSelection(cxGDB->selectionModel());
  SetIndicatorWidth(0);
  // Ctrl+End and the scroll bar's bottom reach the end of any result at once.
  auto* toEnd = new GridEndReader(cxGDB, m_model, this);
  connect(toEnd, &GridEndReader::statusChanged, this, &CustomerView::statusPane2Changed);

  // The list read again by another command (a delete's refresh) paints as
  // an opening does: the grid's rows in a turn after the command's own work,
  // the editor's record after the grid.
  connect(m_query, &Dataset::aboutToReset, this, [this] {
    if (m_busy || m_gridHeldByReset || !cxGDB->isVisible() || !cxGDB->updatesEnabled()) return;
    m_gridHeldByReset = true;
    emit listOpening();
    cxGDB->setUpdatesEnabled(false);
  });
  connect(m_query, &Dataset::resetDone, this, [this] {
    if (!std::exchange(m_gridHeldByReset, false)) return;
    paintGridNextTurn(cxGDB, &m_busy);
  });
  connect(cxGDB->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { onSelectionChanged(); });
  connect(m_model, &QAbstractItemModel::rowsInserted, this,
          [this] { selectRowsAsTheyCome(); });
  // The selection moves with a record being added or edited while it is
  // not read; once the record is saved or dropped it is read again, or a
  // delete would go by the row selected before.
  connect(m_query, &Dataset::stateChanged, this, [this](Dataset::State state) {
    if (state == Dataset::State::Browse) onSelectionChanged(false);
  });
  connect(m_query, &Dataset::afterScroll, this, [this] {
    if (std::exchange(m_nameOnArrival, false) && !m_multiSelected) announceFocusedRecord();
    onCurrentRowChanged();
  });
  connect(m_query, &Dataset::afterClose, this, [this] { onCurrentRowChanged(); });
  // Reading on as the grid scrolls ended early: the rows shown are not the
  // whole result, and the user is told so, as of an opening that failed.
  connect(m_query, &Dataset::readFailed, this, &CustomerView::showQueryFailure);
  connect(cxGDB, &QAbstractItemView::doubleClicked, this, [this] {
    if (m_query->state() == Dataset::State::Browse)
      emit recordDoubleClicked(fieldValueText(m_query, QStringLiteral("ClientID")));
  });
  QHeaderView* header = cxGDB->horizontalHeader();
  header->viewport()->installEventFilter(this);
  cxGDB->installEventFilter(this);
  connect(header, &QHeaderView::sectionMoved, this, [this] {
    if (m_headerPressed) m_headerMoved = true;
  });
  connect(header, &QHeaderView::sectionResized, this, [this] {
    if (m_headerPressed) m_headerResized = true;
  });
  connect(header, &QWidget::customContextMenuRequested, this, &CustomerView::showHeaderMenu);

  buildGroupByBox();

  PCPYfilter = new QTabBar(this);
  PCPYfilter->setObjectName(QStringLiteral("PCPYfilter"));
  PCPYfilter->setShape(QTabBar::RoundedSouth);
  PCPYfilter->setDrawBase(false);
  PCPYfilter->setExpanding(false);
  PCPYfilter->setUsesScrollButtons(true);
  PCPYfilter->setAttribute(Qt::WA_Hover);
  for (const QString& letter : InitialLetters())
    PCPYfilter->addTab(letter == QLatin1String("All") ? QStringLiteral("全") : letter);
  connect(PCPYfilter, &QTabBar::currentChanged, this, &CustomerView::onPinyinTabChanged);
  // A click on another tab while a list is being read stops the reading
  // and opens the tab clicked.
  SetClickStopsWorkBeside(PCPYfilter, [this](const QPoint& pos) {
    const int tab = PCPYfilter->tabAt(pos);
    return tab >= 0 && tab != PCPYfilter->currentIndex();
  });
  m_closePinyin = new QToolButton(this);
  m_closePinyin->setObjectName(QStringLiteral("btnClosePinyin"));
  m_closePinyin->setAutoRaise(true);
  m_closePinyin->setText(QStringLiteral("×"));
  m_closePinyin->setToolTip(QStringLiteral("关闭拼音索引"));
  connect(m_closePinyin, &QToolButton::clicked, this, [this] {
    setPinyinBarShown(false);
    emit pinyinBarClosed();
  });
  m_pinyinRow = new QWidget(this);
  auto* pinyinLayout = new QHBoxLayout(m_pinyinRow);
  pinyinLayout->setContentsMargins(0, 0, 0, 0);
  pinyinLayout->setSpacing(0);
  pinyinLayout->addWidget(PCPYfilter, 1);
  pinyinLayout->addWidget(m_closePinyin);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(0, 0, 0, 0);
  auto* searchLabel = new QLabel(QStringLiteral("查找:"), this);
  searchRow->addWidget(searchLabel);
  searchRow->addWidget(Edtkey, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(searchRow);
  layout->addWidget(groupByBox);
  layout->addWidget(cxGDB, 1);
  layout->addWidget(m_pinyinRow);
  setTabOrder(Edtkey, cxGDB);

  buildActions();
  SetAlternateRows(ProgramOptions.isConColor);
}

CustomerView::~CustomerView() = default;

Database& CustomerView::conn() const { return *m_dm->ADOCM; }

// ------------------------------------------------------------------ parts

void CustomerView::buildSearchBox() {
  Edtkey = new QLineEdit(this);
  Edtkey->setObjectName(QStringLiteral("Edtkey"));
  Edtkey->setPlaceholderText(QStringLiteral("请输入你要查找的关键字"));
  Edtkey->setToolTip(QStringLiteral("请输入您要查找的关键字"));
  QAction* find =
      Edtkey->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
  find->setToolTip(QStringLiteral("查找"));
  connect(find, &QAction::triggered, this, [this] { BuildViewSql(m_query, Edtkey->text()); });
  QAction* options =
      Edtkey->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
  options->setToolTip(QStringLiteral("设置查询"));
  connect(options, &QAction::triggered, this, &CustomerView::showSearchOptions);
  connect(Edtkey, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_findAtOnce) BuildViewSql(m_query, text);
  });
  connect(Edtkey, &QLineEdit::returnPressed, this, [this] { BuildViewSql(m_query, Edtkey->text()); });
  Edtkey->installEventFilter(this);
}

void CustomerView::showSearchOptions() {
  auto* form = new QFrame(this, Qt::Popup);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setFrameStyle(QFrame::Panel | QFrame::Raised);
  form->setAutoFillBackground(true);
  QPalette p = form->palette();
  p.setColor(QPalette::Window, QColor(240, 240, 240));
  form->setPalette(p);
  form->resize(190, 45);
  auto* box = new QCheckBox(QStringLiteral("按分组进行查询"), form);
  box->setObjectName(QStringLiteral("chkSortSeach"));
  box->setGeometry(10, 10, 172, box->sizeHint().height());
  box->setChecked(ProgramOptions.IsSortSeach);
  connect(box, &QCheckBox::toggled, form, [](bool on) { ProgramOptions.IsSortSeach = on; });
  PlaceFormUnderEdit(form, Edtkey);
  form->show();
}

void CustomerView::buildGroupByBox() {
  groupByBox = new QFrame(this);
  groupByBox->setObjectName(QStringLiteral("groupByBox"));
  static_cast<QFrame*>(groupByBox)->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* row = new QHBoxLayout(groupByBox);
  row->setContentsMargins(4, 2, 4, 2);
  m_groupHint = new QLabel(QStringLiteral("按列分组:"), groupByBox);
  m_groupColumn = new QComboBox(groupByBox);
  m_groupColumn->setObjectName(QStringLiteral("groupColumn"));
  m_groupColumn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_groupValue = new QComboBox(groupByBox);
  m_groupValue->setObjectName(QStringLiteral("groupValue"));
  m_groupValue->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_groupValue->setMinimumWidth(160);
  row->addWidget(m_groupHint);
  row->addWidget(m_groupColumn);
  row->addWidget(new QLabel(QStringLiteral("组:"), groupByBox));
  row->addWidget(m_groupValue);
  row->addStretch(1);
  // Another column starts at "全部": the old column's filter goes with it.
  connect(m_groupColumn, &QComboBox::activated, this, [this] {
    m_filters.clear();
    applyRowFilters();
    fillGroupValues();
  });
  connect(m_groupValue, &QComboBox::activated, this, [this](int index) {
    const int column = m_groupColumn->currentData().toInt();
    if (column < 0) return;
    SetColumnFilter(column, index <= 0 ? QVariant() : m_groupValue->itemData(index));
  });
  groupByBox->hide();
}

void CustomerView::buildActions() {
  auto sortAction = [this](const SortCommand& c) {
    auto* a = new QAction(QString::fromUtf8(c.caption), this);
    a->setObjectName(QString::fromLatin1(c.action));
    const QString column = QString::fromLatin1(c.column);
    connect(a, &QAction::triggered, this, [this, column] { SetSortTerms(column); });
    return a;
  };
  const QList<SortCommand>& sorts = SortCommands();
  actSortbySName = sortAction(sorts[0]);
  actSortbyName = sortAction(sorts[1]);
  actSortbySex = sortAction(sorts[2]);
  actSortbyImportant = sortAction(sorts[3]);
  actSortbyRegdate = sortAction(sorts[4]);
  actSortbyCustom = new QAction(QStringLiteral("自定义排序"), this);
  actSortbyCustom->setObjectName(QStringLiteral("actSortbyCustom"));
  connect(actSortbyCustom, &QAction::triggered, this, [this] {
    emit customSortRequested();
    SetSortTerms(m_sortTerms);  // whatever the dialog answered
  });

  actGRefresh = new QAction(QStringLiteral("刷新"), this);
  connect(actGRefresh, &QAction::triggered, this, [this] { cxGDB->reset(); });
  actGSelectAll = new QAction(QStringLiteral("选择全部"), this);
  connect(actGSelectAll, &QAction::triggered, this, &CustomerView::SelectAll);
  actGClearSelect = new QAction(QStringLiteral("取消选择"), this);
  connect(actGClearSelect, &QAction::triggered, this, &CustomerView::ClearSelection);
  BXItemConColor = new QAction(QStringLiteral("表格间隔色"), this);
  BXItemConColor->setCheckable(true);
  connect(BXItemConColor, &QAction::triggered, this, [this](bool on) {
    ProgramOptions.isConColor = on;
    SetAlternateRows(on);
  });
  BXItemViewGridByBox = new QAction(QStringLiteral("表格分组显示"), this);
  BXItemViewGridByBox->setCheckable(true);
  connect(BXItemViewGridByBox, &QAction::triggered, this, &CustomerView::ShowGroupByBox);
  TBXItem8 = new QAction(QStringLiteral("直接导出成Excel"), this);
  connect(TBXItem8, &QAction::triggered, this, [this] {
    if (CheckRight(CurrentSession.RightModule, 11, true)) ExportGrid(1);
  });

  // The grid's own pop-up until the window gives it its full one.
  auto* sortMenu = new QMenu(QStringLiteral("排列"), this);
  sortMenu->addActions({actSortbySName, actSortbyName, actSortbySex, actSortbyImportant, actSortbyRegdate});
  sortMenu->addSeparator();
  sortMenu->addAction(actSortbyCustom);
  cxGDB->setContextMenuPolicy(Qt::ActionsContextMenu);
  cxGDB->addAction(sortMenu->menuAction());
  cxGDB->addActions({actGRefresh, actGSelectAll, actGClearSelect, BXItemConColor, BXItemViewGridByBox, TBXItem8});
}

// -------------------------------------------------------------- statements

int CustomerView::OpenViewSql(const QString& sql, const QString& countSql) {
  int count = 0;
  bool any = false;
  QString failure;
  m_allSelected = false;
  m_shownCount = -1;
  {
    OpeningGuard guard(this, m_busy);
    m_filters.clear();
    try {
      // One screen of rows first (a small result is then read whole and
      // counted at once); the grid asks for more as it scrolls.
      m_query->setFirstRows(FirstScreenRows(cxGDB));
      // The count of what was shown no longer arrives: the loop turns
      // while the first rows are read, and the node focused is the new one.
      m_counter->cancel();
      m_countDone = nullptr;
      const BesideOpenings beside(kOpeningQuickMs);
      m_query->openSql(sql);
      count = countAtOnce(m_query, countSql);
      any = count > 0 || (count == kCountPending && !m_query->isEmpty());
    } catch (const DbError& e) {
      m_query->close();
      failure = e.message();
    }
    emit recordsAvailable(failure.isEmpty() && any);
    // Until the count comes, the pane shows no count rather than the last one.
    if (failure.isEmpty()) emit statusPane1Changed(count >= 0 ? RecordCountText(count) : QString());
  }
  if (!failure.isEmpty()) {
    m_counter->cancel();
    m_countDone = nullptr;
    showQueryFailure(failure);
    return -1;
  }
  if (count == kCountPending)
    startCount(countSql, [this, countSql](int n) {
      emit statusPane1Changed(RecordCountText(n));
      if (m_nodePending && m_nodeCountSql == countSql) finishNode(n);
    });
  m_shownCountSql = countSql;
  if (count >= 0) m_shownCount = count;
  m_countIsNode = false;
  m_showCount = [this](int n) {
    SetIndicatorWidth(n);
    emit statusPane1Changed(RecordCountText(n));
  };
  fillGroupValues();
  onSelectionChanged(false);
  return count;
}

int CustomerView::countAtOnce(Dataset* query, const QString& countSql) {
  // Whatever was being counted is no longer shown.
  m_counter->cancel();
  m_countDone = nullptr;
  if (countSql.isEmpty()) return query->recordCount();
  // Only a result read whole with its first rows is counted at once: any
  // count beyond them costs the engine more than the first screen (reading
  // ahead in order, or a scan of the unordered statement for a rare match),
  // so it follows from the worker.
  const int count = query->knownRecordCount();
  return count >= 0 ? count : kCountPending;
}

void CustomerView::startCount(const QString& countSql, std::function<void(int)> done) {
  if (m_nodePending && m_nodeCountSql != countSql) m_nodePending = false;
  m_countDone = std::move(done);
  m_countTicket = m_counter->start(conn(), countSql);
}

void CustomerView::finishNode(int count) {
  m_nodePending = false;
  SetIndicatorWidth(count);
  m_focusedNode.RCount = count;
  if (CurrentSession.IsSystem) StoreGroupRecordCount(conn(), m_focusedNode.ID, count);
  emit nodeOpened(m_focusedNode, count);
}

void CustomerView::showQueryFailure(const QString& message) {
  // An empty grid with "0 records" would read as a search that found nothing.
  emit statusPane1Changed(QueryFailedText(message));
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

void CustomerView::BuildViewSql(Dataset* query, const QString& keyword) {
  if (!query || keyword.trimmed().isEmpty()) return;
  KeywordSearch search;
  search.keyword = keyword;
  search.insideNode = ProgramOptions.IsSortSeach;
  search.nodeSql = CurrentViewSql;
  search.orderBy = CurrentOrderBy;
  if (search.insideNode && search.nodeSql.isEmpty()) return;
  if (!gridShown()) return;
  int rows = 0;
  QString failure;
  QString countSql;
  {
    OpeningGuard guard(this, m_busy);
    const QString previous = query->sql();
    const bool wasOpen = query->isOpen();
    const BesideOpenings beside(kOpeningQuickMs);
    try {
      search.fields = ReadSearchFields(*query->database());
      const QString sql = KeywordStatement(search, CurrentSession);
      if (query == m_query) {
        KeywordSearch unordered = search;
        unordered.orderBy.clear();
        countSql = KeywordStatement(unordered, CurrentSession);
      }
      query->openSql(sql);
      rows = query == m_query ? countAtOnce(query, countSql) : query->recordCount();
    } catch (const DbError& e) {
      failure = e.message();
      // The grid goes back to what it showed before the search.
      try {
        query->setSql(previous);
        if (wasOpen) query->open();
      } catch (const DbError& again) {
        if (query == m_query) {
          emit recordsAvailable(false);
          emit statusPane1Changed(QueryFailedText(again.message()));
        }
      }
    }
    if (failure.isEmpty() && query == m_query) {
      m_showsFocusedNode = false;
      m_filters.clear();
      emit recordsAvailable(rows > 0 || (rows == kCountPending && !query->isEmpty()));
      if (rows >= 0) {
        SetIndicatorWidth(rows);
        emit statusPane1Changed(SearchCountText(rows));
        emit statusPane2Changed(SearchFoundText(rows));
      } else {
        emit statusPane1Changed(QString());
      }
    }
  }
  if (failure == QString::fromUtf8(kStoppedMessage)) {
    // Stopped by the user: the grid shows what it showed before.
    emit statusPane2Changed(failure);
    return;
  }
  if (!failure.isEmpty()) {
    ShowMessageBox(failure, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  if (query == m_query) {
    m_allSelected = false;
    m_shownCountSql = countSql;
    m_shownCount = rows >= 0 ? rows : -1;
    m_countIsNode = false;
    m_showCount = [this](int n) {
      SetIndicatorWidth(n);
      emit statusPane1Changed(SearchCountText(n));
      emit statusPane2Changed(SearchFoundText(n));
    };
    fillGroupValues();
    onSelectionChanged(false);
  }
  if (rows == kCountPending) {  // only the grid's own dataset counts later
    startCount(countSql, [this, show = m_showCount](int n) {
      show(n);
      emit searchDone(n);
    });
    return;
  }
  emit searchDone(rows);
}

void CustomerView::FilterByInitial(const QString& letter) {
  emit statusPane2Changed(InitialFilterText(letter));
  if (CurrentViewSql.isEmpty()) return;
  OpenViewSql(InitialFilterStatement(CurrentViewSql, letter, CurrentOrderBy),
              InitialFilterStatement(CurrentViewSql, letter, QString()));
}

void CustomerView::onPinyinTabChanged(int index) {
  const QStringList& letters = InitialLetters();
  if (index < 0 || index >= letters.size()) return;
  FilterByInitial(letters[index]);
}

bool CustomerView::confirmPendingEdit() {
  const Dataset::State state = m_query->state();
  if (state != Dataset::State::Edit && state != Dataset::State::Insert) return true;
  const MsgButton answer = ShowMessageBox(QString::fromUtf8(kEditPending), QStringLiteral("提示"),
                                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, this);
  if (answer == QMessageBox::Yes) {
    bool saved = false;
    try {
      saved = m_postClient ? m_postClient() : m_query->post();
    } catch (const DbError& e) {
      ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    }
    // What was typed stays when it could not be saved: the node waits.
    return saved;
  }
  if (m_cancelClient)
    m_cancelClient();
  else
    m_query->cancel();
  return true;
}

int CustomerView::OpenNode(const CatalogRow& node) {
  if (!confirmPendingEdit()) return -1;
  m_focusedNode = node;
  m_showsFocusedNode = false;
  if (node.IsSystem != 0 && node.Kind == KindAllRecords && !CurrentSession.IsSystem) {
    const QString text = QString::fromUtf8(kAllRecordsOnlyForAdmins);
    SetPromptTimeout(ProgramOptions.PromptSeconds);
    ShowMessageBox(text, QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, this);
    emit statusPane2Changed(text);
    return -1;
  }
  try {
    CurrentViewSql = BuildClientQuery(conn(), node, CurrentSession);
  } catch (const DbError& e) {
    // The rows of the node focused before are not this node's.
    CurrentViewSql.clear();
    m_query->close();
    emit recordsAvailable(false);
    showQueryFailure(e.message());
    return -1;
  }
  if (CurrentViewSql.isEmpty()) return -1;
  int count = 0;
  if (gridShown()) {
    count = OpenViewSql(CurrentViewSql + CurrentOrderBy, CurrentViewSql);
    if (count == -1) return -1;  // said by OpenViewSql; the node keeps its last count
    if (count >= 0) SetIndicatorWidth(count);
    // The node's last count sizes the row numbers with the first rows: a
    // count arriving as large changes nothing, where a wider column would
    // move and repaint every cell of the grid.
    if (count == kCountPending && node.RCount > 0) SetIndicatorWidth(node.RCount);
    m_showsFocusedNode = true;
  }
  if (count == kCountPending) {
    m_nodePending = true;
    m_nodeCountSql = CurrentViewSql;
  }
  if (gridShown()) {
    m_showCount = [this](int n) {
      emit statusPane1Changed(RecordCountText(n));
      finishNode(n);
    };
    m_countIsNode = true;
  }
  // The tab's reopening of the same statement keeps a pending node count.
  if (pinyinBarShown() && PCPYfilter->currentIndex() != 0) PCPYfilter->setCurrentIndex(0);
  if (count == kCountPending) return kCountPending;  // finishNode follows with the count
  m_focusedNode.RCount = count;
  // The stored count only seeds the tree's next fill; a failure to store it
  // leaves what the user sees now right, so it is not reported.
  if (CurrentSession.IsSystem) StoreGroupRecordCount(conn(), node.ID, count);
  emit nodeOpened(m_focusedNode, count);
  return count;
}

int CustomerView::OpenNode(GroupTree& tree, GroupNode* node) {
  if (!node) return -1;
  const int count = OpenNode(node->data);
  if (count >= 0) {
    CatalogRow data = node->data;
    data.RCount = count;
    tree.setData(node, data);
  }
  return count;
}

void CustomerView::Refresh() {
  if (!gridShown() || !m_query->isOpen()) return;
  // The rows selected stay selected: a command that worked on them (a
  // batch change) refreshes the view afterwards, and its next run is meant
  // for the same records. A whole result selected is the refreshed result.
  const bool allSelected = m_allSelected;
  m_allSelected = false;
  const QStringList selected = m_selectedIds;
  const int rowsRead = m_query->loadedRowCount();
  QString failure;
  // Read again beside the window's loop, as every opening is: at a million
  // records the first rows and the place of the current one take the
  // server longer than a turn of the loop may.
  const BesideOpenings beside(kOpeningQuickMs);
  {
    OpeningGuard guard(this, m_busy);
    try {
      m_query->refresh();
    } catch (const DbError& e) {
      failure = e.message();
    }
    m_filters.clear();
  }
  if (!failure.isEmpty()) {
    showQueryFailure(failure);
  } else {
    recountShown();
    if (allSelected)
      SelectAll();
    else
      reselect(selected, rowsRead);
  }
  fillGroupValues();
  onSelectionChanged(false);
}

void CustomerView::reselect(const QStringList& ids, int rows) {
  if (ids.size() < 2) return;  // one row is the current one, which refresh() keeps
  while (m_query->loadedRowCount() < rows && m_model->canFetchMore({})) m_model->fetchMore({});
  QSet<QString> wanted(ids.cbegin(), ids.cend());
  QItemSelection selection;
  const int last = m_model->columnCount() - 1;
  for (int r = 0; r < m_query->loadedRowCount() && !wanted.isEmpty(); ++r)
    if (wanted.remove(m_model->clientIdAt(r))) selection.select(m_model->index(r, 0), m_model->index(r, last));
  if (!selection.isEmpty())
    cxGDB->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CustomerView::recountShown() {
  if (m_shownCountSql.isEmpty() || !m_showCount || !m_query->isOpen()) return;
  const int count = countAtOnce(m_query, m_shownCountSql);
  if (count >= 0) {
    m_shownCount = count;
    m_showCount(count);
  } else
    startCount(m_shownCountSql, m_showCount);
}

void CustomerView::SetSortTerms(const QString& terms) {
  m_sortTerms = terms;
  CurrentOrderBy = BuildOrderBy(terms);
}

// -------------------------------------------------------------------- grid

void CustomerView::OpenClientView() {
  m_counter->cancel();
  m_countDone = nullptr;
  m_nodePending = false;
  m_shownCountSql.clear();
  m_countIsNode = false;
  m_showCount = nullptr;
  m_shownCount = -1;
  m_allSelected = false;
  if (m_query->isOpen()) m_query->close();
  try {
    BuildClientGridColumns(conn(), cxGDB, ClientIdColumn, ClassViewColumn, TextColorColumn);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical);
  }
  m_query->prepareReader();
  // What each row keeps: the columns, its colour and what the status panes
  // name; the editor reads the current record whole.
  m_query->setCompactFields(m_model->visibleFields() + QStringList{QStringLiteral("ClientID"),
                                                                   QStringLiteral("ClientName"),
                                                                   QStringLiteral("TextColor")});
  fillGroupValues();
}

void CustomerView::SetIndicatorWidth(int count) { SetIndicatorHeaderWidth(cxGDB, IndicatorWidth(count)); }

void CustomerView::SetAlternateRows(bool on) {
  ApplyAlternateRows(cxGDB, on);
  if (BXItemConColor) BXItemConColor->setChecked(on);
}

void CustomerView::ShowGroupByBox(bool on) {
  if (!gridShown()) return;
  groupByBox->setVisible(on);
  if (BXItemViewGridByBox) BXItemViewGridByBox->setChecked(on);
  if (on)
    fillGroupValues();
  else
    ClearColumnFilters();
}

void CustomerView::SetColumnFilter(int column, const QVariant& value) {
  const int field = m_model->fieldOfColumn(column);
  if (field < 0) return;
  const QString name = m_query->fieldNames().value(field).toLower();
  if (value.isValid())
    m_filters.insert(name, value.toString());
  else
    m_filters.remove(name);
  applyRowFilters();
}

void CustomerView::ClearColumnFilters() {
  m_filters.clear();
  m_builtFilter = FilterNode{};
  applyRowFilters();
}

void CustomerView::OpenFilterBuilder() {
  vm::OpenFilterBuilder(FilterColumnsOf(cxGDB), m_builtFilter, window(),
                        [this](const FilterNode& filter) { SetBuiltFilter(filter); });
}

void CustomerView::SetBuiltFilter(const FilterNode& filter) {
  m_builtFilter = filter;
  applyRowFilters();
}

void CustomerView::ResetUserView() {
  {
    // Clearing is no search, whatever "find at once" says.
    const QSignalBlocker quiet(Edtkey);
    Edtkey->clear();
  }
  {
    const QSignalBlocker quiet(PCPYfilter);
    PCPYfilter->setCurrentIndex(0);
  }
  m_groupColumn->setCurrentIndex(std::max(0, m_groupColumn->findData(-1)));
  m_groupValue->clear();
  m_groupValue->setEnabled(false);
  m_filters.clear();
  m_builtFilter = FilterNode{};
  applyRowFilters();
}

void CustomerView::applyRowFilters() {
  const bool built = !m_builtFilter.isEmpty();
  if ((!m_filters.isEmpty() || built) && m_query->isOpen()) {
    m_query->fetchAll();
    while (m_model->canFetchMore({})) m_model->fetchMore({});
  }
  QList<QPair<int, QString>> tests;  // dataset field, shown text
  for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
    const int f = m_query->fieldIndex(it.key());
    if (f >= 0) tests.append({f, it.value().toString()});
  }
  const int rows = m_model->rowCount();
  const QDate today = Clock::currentDate();
  cxGDB->setUpdatesEnabled(false);
  for (int r = 0; r < rows; ++r) {
    bool shown = true;
    for (const auto& t : tests)
      if (m_query->displayTextAt(r, t.first) != t.second) {
        shown = false;
        break;
      }
    if (shown && built) {
      shown = FilterMatches(
          m_builtFilter,
          [this, r](int column) {
            const int field = m_model->fieldOfColumn(column);
            return field < 0 ? QString() : m_query->displayTextAt(r, field);
          },
          today);
    }
    if (cxGDB->isRowHidden(r) == shown) cxGDB->setRowHidden(r, !shown);
  }
  cxGDB->setUpdatesEnabled(true);
  onSelectionChanged();
}

// Distinct shown texts of a column with their counts, most rows read first.
void CustomerView::fillGroupValues() {
  if (!m_groupColumn || groupByBox->isHidden()) return;
  const int keep = m_groupColumn->currentData().isValid() ? m_groupColumn->currentData().toInt() : -1;
  m_groupColumn->clear();
  m_groupColumn->addItem(QStringLiteral("(不分组)"), -1);
  const QList<GridColumnSpec> columns = GridColumnsInViewOrder(cxGDB);
  for (const GridColumnSpec& c : columns) {
    if (c.hidden) continue;
    const int column = m_model->columnOfField(c.field);
    if (column >= 0) m_groupColumn->addItem(c.caption, column);
  }
  m_groupColumn->setCurrentIndex(std::max(0, m_groupColumn->findData(keep)));
  m_groupValue->clear();
  const int column = m_groupColumn->currentData().toInt();
  const int field = m_model->fieldOfColumn(column);
  if (column < 0 || field < 0 || !m_query->isOpen()) {
    m_groupValue->setEnabled(false);
    if (column < 0) ClearColumnFilters();
    return;
  }
  m_query->fetchAll();
  while (m_model->canFetchMore({})) m_model->fetchMore({});
  QMap<QString, int> counts;
  const int rows = m_query->loadedRowCount();
  for (int r = 0; r < rows; ++r) ++counts[m_query->displayTextAt(r, field)];
  m_groupValue->setEnabled(true);
  m_groupValue->addItem(QStringLiteral("全部 (%1)").arg(rows));
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    m_groupValue->addItem((it.key().isEmpty() ? QStringLiteral("(空)") : it.key()) + QStringLiteral(" (") +
                              QString::number(it.value()) + QLatin1Char(')'),
                          it.key());
  const QString name = m_query->fieldNames().value(field).toLower();
  const int current = m_filters.contains(name) ? m_groupValue->findData(m_filters.value(name)) : 0;
  m_groupValue->setCurrentIndex(std::max(0, current));
}

void CustomerView::showHeaderMenu(const QPoint& pos) {
  const int column = cxGDB->horizontalHeader()->logicalIndexAt(pos);
  const int field = m_model->fieldOfColumn(column);
  if (field < 0 || !m_query->isOpen()) return;
  m_query->fetchAll();
  while (m_model->canFetchMore({})) m_model->fetchMore({});
  QSet<QString> seen;
  QStringList values;
  const int rows = m_query->loadedRowCount();
  for (int r = 0; r < rows && values.size() < kMaxFilterValues; ++r) {
    const QString text = m_query->displayTextAt(r, field);
    if (!seen.contains(text)) {
      seen.insert(text);
      values << text;
    }
  }
  values.sort();
  QMenu menu(this);
  QMenu* filter = menu.addMenu(QStringLiteral("筛选"));
  filter->addAction(QStringLiteral("(全部)"), this, [this, column] { SetColumnFilter(column, QVariant()); });
  filter->addSeparator();
  for (const QString& v : values)
    filter->addAction(v.isEmpty() ? QStringLiteral("(空)") : v, this,
                      [this, column, v] { SetColumnFilter(column, v); });
  menu.addAction(QStringLiteral("清除全部筛选"), this, &CustomerView::ClearColumnFilters);
  menu.exec(cxGDB->horizontalHeader()->viewport()->mapToGlobal(pos));
}

bool CustomerView::ExportGrid(int kind) {
  if (kind != 1) return false;
  QString path = m_saveFileName ? m_saveFileName()
                                : ChooseSaveFileName(this, QStringLiteral("导出到Excel"), QString(),
                                                     QStringLiteral("*.xlsx"));
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
  QString error;
  if (ExportGridToFile(path, &error)) return true;
  ShowMessageBox(error, QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, this);
  return false;
}

bool CustomerView::ExportGridToFile(const QString& path, QString* error) {
  struct Out {
    int field;
    GridColumnSpec spec;
  };
  QList<Out> out;
  for (const GridColumnSpec& c : GridColumnsInViewOrder(cxGDB)) {
    if (c.hidden) continue;
    const int column = m_model->columnOfField(c.field);
    if (column < 0 || cxGDB->isColumnHidden(column)) continue;
    out.append({m_model->fieldOfColumn(column), c});
  }
  SpreadsheetWriter writer;
  bool ok = writer.open(path, QStringLiteral("Sheet1"));
  QVariantList header;
  for (int i = 0; ok && i < out.size(); ++i) {
    ok = writer.setColumnWidth(i, out[i].spec.width > 0 ? out[i].spec.width : 80);
    header << out[i].spec.caption;
  }
  if (ok) ok = writer.writeRow(header, true);
  if (ok && m_query->isOpen()) {
    m_query->fetchAll();
    const int rows = m_query->loadedRowCount();
    const int viewRows = m_model->rowCount();
    for (int r = 0; ok && r < rows; ++r) {
      if (r < viewRows && cxGDB->isRowHidden(r)) continue;
      QVariantList cells;
      for (const Out& o : out) cells << m_query->valueAt(r, o.field);
      ok = writer.writeRow(cells);
    }
  }
  if (ok) ok = writer.close();
  if (!ok && error) *error = writer.errorString();
  return ok;
}

void CustomerView::SelectAll() {
  // Rows hidden by the column filters are not selected: those filters
  // read every row already, and the rows shown are the selection.
  const bool filtered = !m_filters.isEmpty() || !m_builtFilter.isEmpty();
  // Every row in memory: selecting them is as cheap as the result. A row
  // window holding the rest by key only would read them all again to name
  // them, so there the result is selected as itself too.
  const bool everyRowHeld =
      !m_model->canFetchMore({}) && m_query->residentRowCount() >= m_query->loadedRowCount();
  if (!m_query->isOpen() || filtered || m_shownCountSql.isEmpty() || everyRowHeld) {
    m_allSelected = false;
    if (m_query->isOpen() && filtered) {
      m_query->fetchAll();
      while (m_model->canFetchMore({})) m_model->fetchMore({});
    }
    cxGDB->selectAll();
    return;
  }
  // The records of the result, as its statement gives them: the rows the
  // grid holds are selected, and those it reads later as they come.
  m_allSelected = true;
  {
    const QScopedValueRollback guard(m_selectingAll, true);
    cxGDB->selectAll();
  }
  onSelectionChanged();
}

void CustomerView::copySelectedRows() {
  // The rows the grid holds: a whole result of a million records is for
  // 导出数据, not for the clipboard.
  const int rows = CopySelectedRows(cxGDB);
  if (rows == 0) return;
  if (m_allSelected && m_model->canFetchMore({}))
    emit statusPane2Changed(QStringLiteral("已复制表格中已读入的 %1 条记录；要全部记录请用“导出数据”。").arg(rows));
  else
    emit statusPane2Changed(QStringLiteral("已复制 %1 条记录。").arg(rows));
}

void CustomerView::ClearSelection() {
  m_allSelected = false;
  cxGDB->clearSelection();
}

void CustomerView::selectRowsAsTheyCome() {
  if (!m_allSelected || m_model->columnCount() == 0) return;
  const QScopedValueRollback guard(m_selectingAll, true);
  // While the whole result is selected every row is (a row taken out ends
  // it): one range over them all. A range added for each read left
  // hundreds at a hundred thousand records, and every cell's paint asks
  // each of them whether it holds the cell.
  cxGDB->selectionModel()->select(
      QItemSelection(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool CustomerView::everyRowSelected() const {
  // The ranges' rows, merged: a row taken out of the selection leaves a gap.
  QList<QPair<int, int>> rows;
  for (const QItemSelectionRange& range : cxGDB->selectionModel()->selection())
    rows << qMakePair(range.top(), range.bottom());
  std::sort(rows.begin(), rows.end());
  int next = 0;
  for (const auto& [top, bottom] : std::as_const(rows)) {
    if (top > next) return false;
    next = std::max(next, bottom + 1);
  }
  return next >= m_model->rowCount();
}

void CustomerView::updateColumnPositions() {
  const QList<GridColumnSpec> columns = GridColumnsInViewOrder(cxGDB);
  for (int i = 0; i < columns.size(); ++i) {
    const QString& f = columns[i].field;
    if (f.compare(QLatin1String("ClientID"), Qt::CaseInsensitive) == 0)
      ClientIdColumn = i;
    else if (f.compare(QLatin1String("TextColor"), Qt::CaseInsensitive) == 0)
      TextColorColumn = i;
    else if (f.compare(QLatin1String("ClassView"), Qt::CaseInsensitive) == 0)
      ClassViewColumn = i;
  }
}

void CustomerView::cxGDBColumnPosChanged() {
  if (!CurrentSession.IsSystem) return;
  SaveColumnOrder(conn(), QStringLiteral("CLIENTINFO"), cxGDB);
  updateColumnPositions();
}

void CustomerView::cxGDBColumnSizeChanged() {
  if (!CurrentSession.IsSystem) return;
  SaveColumnWidths(conn(), QStringLiteral("CLIENTINFO"), cxGDB);
}

// --------------------------------------------------------------- selection

void CustomerView::onSelectionChanged(bool announce) {
  if (m_busy || !m_query->isOpen() || m_query->state() != Dataset::State::Browse) return;
  if (m_recordOpState && m_recordOpState() == 3) return;
  // The whole result stays selected until the user selects otherwise.
  if (m_allSelected && !m_selectingAll && !everyRowSelected()) m_allSelected = false;
  if (m_allSelected) {
    if (m_selectingAll) return;  // the rows arriving join the selection
    m_selectedIds.clear();
    m_nameOnArrival = false;
    m_multiSelected = m_shownCount != 1;
    if (announce && m_shownCount >= 0) {
      if (m_shownCount >= 2)
        emit statusPane2Changed(SelectionText(m_shownCount, QString()));
      else
        announceFocusedRecord();
    }
    emit selectionChanged(m_selectedIds);
    return;
  }
  m_selectedIds.clear();
  m_nameOnArrival = false;
  QSet<int> seen;
  const QItemSelection selection = cxGDB->selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    for (int r = range.top(); r <= range.bottom(); ++r) {
      if (seen.contains(r) || cxGDB->isRowHidden(r)) continue;
      seen.insert(r);
      const QString id = m_model->clientIdAt(r);
      if (!id.isEmpty()) m_selectedIds << id;
    }
  }
  const bool wasMulti = m_multiSelected;
  m_multiSelected = m_selectedIds.size() >= 2;
  // A count of rows once said must not outlive the selection (a reopening
  // after a batch change leaves one row selected).
  if (wasMulti && !m_multiSelected) announce = true;
  if (announce && m_multiSelected)
    emit statusPane2Changed(SelectionText(static_cast<int>(m_selectedIds.size()), QString()));
  else if (announce) {
    // A key move selects its row before the dataset follows it there: the
    // record is named once the dataset stands on it.
    const QModelIndex focused = cxGDB->selectionModel()->currentIndex();
    m_nameOnArrival = focused.isValid() && focused.row() != m_query->currentRow();
    if (!m_nameOnArrival) announceFocusedRecord();
  }
  emit selectionChanged(m_selectedIds);
}

void CustomerView::announceFocusedRecord() {
  if (!fieldValueText(m_query, QStringLiteral("ClientID")).isEmpty())
    emit statusPane2Changed(SelectionText(1, fieldValueText(m_query, QStringLiteral("ClientName"))));
}

void CustomerView::onCurrentRowChanged() {
  emit currentClientChanged(m_query->isOpen() ? fieldValueText(m_query, QStringLiteral("ClientID")) : QString());
}

// ------------------------------------------------------------------ shown

void CustomerView::setGridShown(bool on) {
  cxGDB->setVisible(on);
  if (!on)
    groupByBox->hide();
  else if (BXItemViewGridByBox && BXItemViewGridByBox->isChecked())
    groupByBox->show();
}

bool CustomerView::gridShown() const { return !cxGDB->isHidden(); }

void CustomerView::setPinyinBarShown(bool on) { m_pinyinRow->setVisible(on); }

bool CustomerView::pinyinBarShown() const { return !m_pinyinRow->isHidden(); }

bool CustomerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edtkey && event->type() == QEvent::MouseButtonDblClick) {
    Edtkey->clear();
    return true;
  }
  if (watched == cxGDB && event->type() == QEvent::KeyPress) {
    if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
      SelectAll();
      return true;
    }
    if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
      copySelectedRows();
      return true;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete) {
      emit deleteRequested();
      return true;
    }
    if (key == Qt::Key_Escape) {
      emit stopRequested();
      return true;
    }
  }
  if (watched == cxGDB->horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      m_headerPressed = true;
      m_headerMoved = m_headerResized = false;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // The header moves the section while it handles the release itself.
      QTimer::singleShot(0, this, [this] {
        m_headerPressed = false;
        if (m_headerMoved) cxGDBColumnPosChanged();
        if (m_headerResized) cxGDBColumnSizeChanged();
        m_headerMoved = m_headerResized = false;
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------- field captions

QList<QPair<QString, QString>> FieldCaptionLabels() {
  QList<QPair<QString, QString>> labels;
  const char* const plain[] = {
      "ClientName",   "ClientSex",    "ClientGrade", "ClientSource", "COName",  "CODepartment", "COProvince",
      "COAddress",    "Email",        "Item1",       "Item2",        "Item3",   "Item4",        "Item5",
      "Item6",        "Item7",        "Item8",       "Item9",        "Item10",  "InputDate",    "ClassView",
      "HomeProvince", "HomeAddress",  "NetName",     "QQ",           "Email2",  "MSN",          "Gov",
      "Duty",         "Knowledge",    "Specialty",   "School",       "IDClass", "IDNumber",     "HomeWeb",
      "ComEvent",     "Birthday",     "HomeTel",     "HomeFax",      "COKind",  "COIndustry",   "COOPeration",
      "COBankName",   "COBankNumber", "COTaxNumber"};
  for (const char* f : plain) labels.append({QStringLiteral("lbl") + QLatin1String(f), QString::fromLatin1(f)});
  const char* const named[][2] = {{"lblCoHeadship", "COHeadship"},
                                  {"lblHLike", "Love"},
                                  {"lblHMoveTel", "MoveTel"},
                                  {"lblHComDay", "ComDay"},
                                  {"lblskype", "Skype"},
                                  {"lblHMobileTel", "MobileTel"},
                                  {"lblHMobileTel2", "MobileTel2"},
                                  {"lblCCOTel", "COTel"},
                                  {"lblCCOFax", "COFax"},
                                  {"lblCCOProvince", "COProvince"},
                                  // Labels repeating another label's caption.
                                  {"lblHClientName", "ClientName"},
                                  {"lblHClientSex", "ClientSex"},
                                  {"lblHEmail", "Email"},
                                  {"lblCCOName", "COName"},
                                  {"lblCCODepartment", "CODepartment"},
                                  {"lblCCOHeadship", "COHeadship"},
                                  {"lblCCOAddress", "COAddress"},
                                  {"lblCItem1", "Item1"},
                                  // Hints of the address boxes.
                                  {"cxCOCArea", "COCountry"},
                                  {"cxCOProvince", "COProvince"},
                                  {"cxCOCity", "COCity"},
                                  {"cxCOPost", "COPost"},
                                  {"cxCCOArea", "COCountry"},
                                  {"cxCCOProvince", "COProvince"},
                                  {"cxCCOCity", "COCity"},
                                  {"cxCCOPost", "COPost"},
                                  {"cxHomeArea", "HomeCountry"},
                                  {"cxHomeProvince", "HomeProvince"},
                                  {"cxHomeCity", "HomeCity"},
                                  {"cxHomePost", "HomePost"}};
  for (const auto& n : named) labels.append({QString::fromLatin1(n[0]), QString::fromLatin1(n[1])});
  return labels;
}

}  // namespace vm
