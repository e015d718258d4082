#pragma once
// The customer view of the main window: the key-word box, the grid over the
// shared client query, the group-by box and the pinyin-initial tab bar. It
// opens the statement of a group-tree node, searches, filters by initial,
// keeps the selected record IDs and tells the window what its status panes
// show. The window embeds it and wires its signals.

#include "core/groups/GroupTree.h"
#include "platform/ui/FilterCondition.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QTableView;
class QToolButton;

namespace vm {

class BackgroundCount;
class CustomerGridModel;
class Database;
class Dataset;
class DataModule;

class CustomerView : public QWidget {
  Q_OBJECT

 public:
  // Works on dm->QryViewClient over dm->ADOCM.
  explicit CustomerView(DataModule* dm, QWidget* parent = nullptr);
  ~CustomerView() override;

  // --- statements
  // Composes the key-word statement and opens it on `query` (the client
  // query, or a dialog's own); nothing for a blank key word.
  void BuildViewSql(Dataset* query, const QString& keyword);
  // Opens sql on the client query; its row count, or -1 when it failed (the
  // engine's message then shows in the status pane and a box). With
  // countSql (the same rows without ORDER BY) a result larger than its
  // first rows shows its first screen at once and is counted on a worker:
  // the return is then kCountPending and the count texts follow; a newer
  // opening drops that count.
  int OpenViewSql(const QString& sql, const QString& countSql = {});
  static constexpr int kCountPending = -2;
  // Rows whose values the client query keeps about where the grid shows.
  static constexpr int kRowWindow = 2000;
  // "All" or "A" .. "Z".
  void FilterByInitial(const QString& letter);
  // The records of a focused tree node; the count, or -1 when refused, for
  // the owners' heading or when the statement failed (said as above), or
  // kCountPending: nodeOpened then brings the count when the engine has it.
  int OpenNode(const CatalogRow& node);
  // Whether the grid shows the list of the node last opened, not a search's
  // hits: a click on the highlighted node then has nothing to bring back.
  bool showsFocusedNode() const { return m_showsFocusedNode; }
  // Whether counting the shown list again (RecountAfterChange) gives the
  // focused node's caption its count: not on a pinyin tab, a search or a
  // filter, whose lists are narrower than the node.
  bool countsFocusedNode() const { return m_showCount && m_countIsNode; }
  void setShowsFocusedNode(bool on) { m_showsFocusedNode = on; }
  // The same, storing the count as the node's RCount in the tree.
  int OpenNode(GroupTree& tree, GroupNode* node);
  // Reopens the client query on the record that was current (F5).
  void Refresh();
  // Records were added or deleted: the count pane and the focused node's
  // caption show the rows as they now are.
  void RecountAfterChange() { recountShown(); }

  // --- sorting
  QString sortTerms() const { return m_sortTerms; }
  // Sets the terms and CurrentOrderBy; the grid keeps its rows until the
  // next statement is opened.
  void SetSortTerms(const QString& terms);

  // --- grid
  // Closes the client query and rebuilds the columns from VIEWCFG.
  void OpenClientView();
  void SetIndicatorWidth(int count);
  void SetAlternateRows(bool on);
  void ShowGroupByBox(bool on);
  // Shows only rows whose column holds `value`; an invalid value drops the
  // column's filter. Reads every row first.
  void SetColumnFilter(int column, const QVariant& value);
  void ClearColumnFilters();
  // "高级组合查询": the grid's filter builder over the shown columns; its
  // filter applies with the column filters (all rows read first).
  void OpenFilterBuilder();
  void SetBuiltFilter(const FilterNode& filter);
  const FilterNode& builtFilter() const { return m_builtFilter; }
  // For the next user after "注销": no key word, no group-by column or
  // filter, the "全" tab; nothing of the previous user's view stays.
  void ResetUserView();
  // Kind 1 (the only one): asks for a file name and writes every row shown
  // to an .xlsx workbook. False when cancelled or failed (failure said).
  bool ExportGrid(int kind);
  bool ExportGridToFile(const QString& path, QString* error = nullptr);
  // "选择全部" and Ctrl+A: every record of the result shown is selected at
  // once, as a scope (selectedResultSql), not as a list read into the
  // window. With column filters on (every row read) the rows shown are
  // selected one by one as before.
  void SelectAll();
  void ClearSelection();
  // Ctrl+C: the selected rows' shown columns to the clipboard as
  // tab-separated text; the status pane says how many.
  void copySelectedRows();
  // Column layout changes made by the user; stored for administrators only.
  void cxGDBColumnPosChanged();
  void cxGDBColumnSizeChanged();

  // The selected rows' ClientIDs in selection order (FSelectedIDs); empty
  // while the whole result is selected.
  const QStringList& selectedIds() const { return m_selectedIds; }
  // While every record of the result is selected (SelectAll): the result's
  // statement without its ORDER BY, whose records are the selection; empty
  // otherwise.
  QString selectedResultSql() const { return m_allSelected ? m_shownCountSql : QString(); }
  // How many records are selected: the result's count (-1 while it is
  // still being counted) or the rows listed.
  int selectedCount() const { return m_allSelected ? m_shownCount : static_cast<int>(m_selectedIds.size()); }
  bool multiSelected() const { return m_multiSelected; }
  bool busy() const { return m_busy; }

  // The focused tree node, for the record editor.
  const CatalogRow& focusedNode() const { return m_focusedNode; }
  int focusedGroupId() const { return m_focusedNode.ID; }
  QString focusedGroupCaption() const { return m_focusedNode.Caption; }
  bool focusedIsSystem() const { return m_focusedNode.IsSystem != 0; }

  // --- hooks set by the window
  // Saves the record being edited (PostClient); false when it was not saved.
  void setPostClient(std::function<bool()> post) { m_postClient = std::move(post); }
  // Drops the record being edited with what belongs to it (CancelClientEdit).
  void setCancelClient(std::function<void()> cancel) { m_cancelClient = std::move(cancel); }
  // The editor's record-operation state; 3 stops selection tracking.
  void setRecordOpState(std::function<int()> state) { m_recordOpState = std::move(state); }
  // Asks for the export file; the default is a save dialog.
  void setSaveFileNameProvider(std::function<QString()> provider) { m_saveFileName = std::move(provider); }
  // Whether the window shows the grid ("显示/隐藏表格"); a hidden grid runs
  // no statement.
  void setGridShown(bool on);
  bool gridShown() const;
  void setPinyinBarShown(bool on);
  bool pinyinBarShown() const;
  void setFindAtOnce(bool on) { m_findAtOnce = on; }

  // --- parts
  QLineEdit* Edtkey = nullptr;
  QTableView* cxGDB = nullptr;
  QTabBar* PCPYfilter = nullptr;
  QWidget* groupByBox = nullptr;
  CustomerGridModel* model() const { return m_model; }

  // Commands (their captions are the menu texts).
  QAction* actSortbySName = nullptr;
  QAction* actSortbyName = nullptr;
  QAction* actSortbySex = nullptr;
  QAction* actSortbyImportant = nullptr;
  QAction* actSortbyRegdate = nullptr;
  QAction* actSortbyCustom = nullptr;
  QAction* actGRefresh = nullptr;
  QAction* actGSelectAll = nullptr;
  QAction* actGClearSelect = nullptr;
  QAction* BXItemConColor = nullptr;       // 表格间隔色
  QAction* BXItemViewGridByBox = nullptr;  // 表格分组显示
  QAction* TBXItem8 = nullptr;             // 直接导出成Excel

 signals:
  void statusPane1Changed(const QString& text);  // RzSP1
  void statusPane2Changed(const QString& text);  // RzSP2
  // The view holds rows (enable the editor pages) or none (disable them and
  // clear the owner box).
  void recordsAvailable(bool any);
  // After a node opened: its count; the editor resets its operation state.
  // For a large node it comes after the first screen, from the count.
  void nodeOpened(const vm::CatalogRow& node, int count);
  // A count started by an opening arrived (or none is pending any more).
  void countDone();
  // The list is about to be read again (a node, a tab, a search, a
  // refresh): its rows paint in a turn of their own after the opening's.
  void listOpening();
  // After a key-word search: bring the editor page FFindView forward.
  void searchDone(int count);
  void currentClientChanged(const QString& clientId);
  void selectionChanged(const QStringList& selectedIds);
  void recordDoubleClicked(const QString& clientId);
  void customSortRequested();  // open the custom sort dialog, then SetSortTerms
  void deleteRequested();      // Delete key in the grid
  void stopRequested();        // Escape in the grid
  void pinyinBarClosed();      // untick "显示/隐藏拼音索引"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Database& conn() const;
  void buildActions();
  void buildSearchBox();
  void buildGroupByBox();
  // Rebuilds the selected IDs; `announce` also sets the status text (not
  // after an opening, whose own texts stay).
  void onSelectionChanged(bool announce = true);
  // The status pane names the record the grid stands on.
  void announceFocusedRecord();
  // A customer statement failed: its message in status pane 1 and a box.
  void showQueryFailure(const QString& message);
  // The count of the just opened `query`: at once when it is known (the
  // first rows were all), else kCountPending. Empty countSql: the dataset's
  // own count, whatever it costs.
  int countAtOnce(Dataset* query, const QString& countSql);
  // Counts countSql on a worker; `done` gets the count unless a newer
  // opening came first.
  void startCount(const QString& countSql, std::function<void(int)> done);
  void finishNode(int count);
  // The rows shown are counted again, as their opening counted them (a
  // refresh shows what other workstations added or deleted meanwhile).
  void recountShown();
  // Selects again the rows of these records among the first `rows` rows
  // (read on as far as that), keeping the current row.
  void reselect(const QStringList& ids, int rows);
  void onPinyinTabChanged(int index);
  void onCurrentRowChanged();
  void showSearchOptions();
  // Asks what becomes of a record being edited before another node opens:
  // false when it was to be saved and could not be (it stays as typed).
  bool confirmPendingEdit();
  void applyRowFilters();
  void fillGroupValues();
  void showHeaderMenu(const QPoint& pos);
  void updateColumnPositions();

  DataModule* m_dm;
  Dataset* m_query;
  BackgroundCount* m_counter;
  quint64 m_countTicket = 0;
  std::function<void(int)> m_countDone;
  // A node whose count is still coming (its statement without ORDER BY);
  // the pinyin bar's reopening of the same statement keeps it.
  bool m_nodePending = false;
  QString m_nodeCountSql;
  // How the rows shown were counted: the statement and what shows the count.
  QString m_shownCountSql;
  std::function<void(int)> m_showCount;
  int m_shownCount = -1;  // the rows shown, once counted
  // SelectAll: every record of the result is selected; the grid's rows
  // are selected as they come.
  bool m_allSelected = false;
  bool m_selectingAll = false;
  // Whether every row the grid holds is selected.
  bool everyRowSelected() const;
  void selectRowsAsTheyCome();
  CustomerGridModel* m_model;
  QToolButton* m_closePinyin = nullptr;
  QWidget* m_pinyinRow = nullptr;
  QComboBox* m_groupColumn = nullptr;
  QComboBox* m_groupValue = nullptr;
  QLabel* m_groupHint = nullptr;

  QString m_sortTerms = QStringLiteral("ClientSName");
  QStringList m_selectedIds;
  bool m_multiSelected = false;
  bool m_nameOnArrival = false;  // name the record once the dataset reaches the grid's row
  bool m_busy = false;
  bool m_gridHeldByReset = false;  // the list read again outside an opening
  bool m_findAtOnce = false;
  bool m_headerPressed = false;
  bool m_headerMoved = false;
  bool m_headerResized = false;
  CatalogRow m_focusedNode;
  QHash<QString, QVariant> m_filters;  // lower-case field -> value shown
  FilterNode m_builtFilter;

  std::function<bool()> m_postClient;
  std::function<void()> m_cancelClient;
  std::function<int()> m_recordOpState;
  std::function<QString()> m_saveFileName;
  bool m_showsFocusedNode = false;
  bool m_countIsNode = false;  // m_showCount is the focused node's count
};

// The record editor's labels and the field each one shows the caption of
// (LoadFieldCaptions, ViewQuery.h), including the labels that repeat another
// label's caption.
QList<QPair<QString, QString>> FieldCaptionLabels();

}  // namespace vm
