/*
 * Binds a list of column specs to a table view over a DatasetModel and reapplies them whenever the
 * model resets. ApplyGridColumns finds or creates one binder per view, kept as a named child of
 * the view, and hands it the specs. The binder tells the model which fields to show and with what
 * captions, then lays out delegates, widths, hidden states and order. Before each reset it records
 * the shown field order and after the reset it restores it, while header resizes write the user's
 * widths back into the specs, so GridColumnsInViewOrder reports the layout as the user left it.
 */
#include "platform/ui/GridColumns.h"

#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/GridDelegates.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace vm {

namespace {

// Object name that marks the binder among the view's children; of() finds it by this name.
const char kBinderName[] = "vmGridColumnBinder";

// Field names match without regard to case throughout the binder.
bool sameField(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Keeps a view's columns as ApplyGridColumns laid them out. A model reset
// (opening or refreshing the dataset) makes the header forget sizes, hidden
// sections and moves, so they are put back after every reset.
class GridColumnBinder : public QObject {
 public:
  // The view is the binder's parent and the binder is the delegates' parent, so all of them go
  // when the view does.
  explicit GridColumnBinder(QTableView* view) : QObject(view), m_view(view) {
    setObjectName(QLatin1String(kBinderName));
    m_readOnly = new ReadOnlyColumnDelegate(this);
    m_memo = new MemoColumnDelegate(this);
    m_memoReadOnly = new MemoColumnDelegate(this);
    m_memoReadOnly->setReadOnly(true);
    m_check = new CheckBoxColumnDelegate(this);
    QHeaderView* header = view->horizontalHeader();
    // User resizes are written back into the spec so the width survives the next reset; resizes
    // made by layout itself, and sizes of zero or less, are not recorded.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
      if (m_laying || size <= 0) return;
      if (GridColumnSpec* spec = specOfColumn(logical)) spec->width = size;
    });
  }

  static GridColumnBinder* of(const QTableView* view) {
    // Only direct children are searched, so the binder of a nested view is not mistaken for this
    // view's.
    return dynamic_cast<GridColumnBinder*>(
        view->findChild<QObject*>(QLatin1String(kBinderName), Qt::FindDirectChildrenOnly));
  }

  void setColumns(DatasetModel* model, const QList<GridColumnSpec>& columns) {
    // Reset signals are connected once per model; switching models first drops the old model's
    // connections so that model no longer drives this view.
    if (m_model != model) {
      if (m_model) disconnect(m_model, nullptr, this, nullptr);
      m_model = model;
      connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { rememberOrder(); });
      connect(model, &QAbstractItemModel::modelReset, this, [this] { layout(); });
    }
    m_specs = columns;
    // Clearing the kept order makes the new specs' order the shown order.
    m_order.clear();
    // m_building stops rememberOrder from recording a half-built layout if the model resets while
    // fields and captions are being set.
    m_building = true;
    QStringList fields;
    for (const GridColumnSpec& c : columns) fields << c.field;
    model->setVisibleFields(fields);
    for (const GridColumnSpec& c : columns) model->setHeaderCaption(c.field, c.caption);
    m_building = false;
    if (m_view->model() != model) m_view->setModel(model);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    layout();
  }

  QList<GridColumnSpec> columnsInViewOrder() const {
    const QHeaderView* header = m_view->horizontalHeader();
    // Before the header has any sections, the specs are returned as given.
    if (header->count() == 0) return m_specs;
    QList<GridColumnSpec> out;
    for (int v = 0; v < header->count(); ++v) {
      const int logical = header->logicalIndex(v);
      const GridColumnSpec* spec = specOfColumn(logical);
      if (!spec) continue;
      GridColumnSpec c = *spec;
      // A hidden column's section size is not read, so it reports the width its spec holds.
      if (!header->isSectionHidden(logical)) c.width = header->sectionSize(logical);
      out << c;
    }
    return out;
  }

 private:
  QString fieldOfColumn(int logical) const { return m_model ? m_model->fieldNameOfColumn(logical) : QString(); }

  GridColumnSpec* specOfColumn(int logical) {
    const QString field = fieldOfColumn(logical);
    if (field.isEmpty()) return nullptr;
    for (GridColumnSpec& c : m_specs)
      if (sameField(c.field, field)) return &c;
    return nullptr;
  }
  const GridColumnSpec* specOfColumn(int logical) const {
    // Shares the lookup with the non-const overload; nothing is changed through the result.
    return const_cast<GridColumnBinder*>(this)->specOfColumn(logical);
  }

  QAbstractItemDelegate* delegateFor(const GridColumnSpec& spec) const {
    // A check box takes precedence over memo; an editable plain column gets no delegate, so the
    // view's default editor applies.
    if (spec.checkBox) return m_check;
    if (spec.memo) return spec.editable ? m_memo : m_memoReadOnly;
    return spec.editable ? nullptr : m_readOnly;
  }

  // The shown order of the fields, so a refresh keeps the user's moves.
  void rememberOrder() {
    if (m_building) return;
    const QHeaderView* header = m_view->horizontalHeader();
    if (header->count() == 0) return;
    m_order.clear();
    // Field names are lower-cased so that the lookup in layout ignores case, as sameField does.
    for (int v = 0; v < header->count(); ++v) m_order << fieldOfColumn(header->logicalIndex(v)).toLower();
  }

  void layout() {
    // Skips when the model has been destroyed (the QPointer is then null) or when the view shows
    // another model.
    if (!m_model || m_view->model() != m_model) return;
    // m_laying keeps the resizes below from being written back as user widths.
    m_laying = true;
    QHeaderView* header = m_view->horizontalHeader();
    const int count = m_model->columnCount();
    // Columns past the new count lose the delegates an earlier, wider layout set on them;
    // m_delegated remembers that width.
    for (int c = count; c < m_delegated; ++c) m_view->setItemDelegateForColumn(c, nullptr);
    m_delegated = count;
    for (int c = 0; c < count; ++c) {
      const GridColumnSpec* spec = specOfColumn(c);
      if (!spec) continue;
      m_view->setItemDelegateForColumn(c, delegateFor(*spec));
      // A width of zero or less leaves the header's own size.
      if (spec->width > 0) header->resizeSection(c, spec->width);
      m_view->setColumnHidden(c, spec->hidden);
    }
    // Shown order: the order kept from before a reset, else the columns' own.
    QList<int> logical;
    for (int c = 0; c < count; ++c) logical << c;
    if (!m_order.isEmpty()) {
      std::vector<qsizetype> rank(count);
      for (int c = 0; c < count; ++c) {
        const qsizetype i = m_order.indexOf(fieldOfColumn(c).toLower());
        // Fields missing from the kept order rank after all known ones, and the stable sort keeps
        // them in model order: with the order b, a and model columns a, b, c, the ranks are 1, 0,
        // 2 and the shown order is b, a, c.
        rank[c] = i < 0 ? m_order.size() : i;
      }
      std::stable_sort(logical.begin(), logical.end(), [&](int a, int b) { return rank[a] < rank[b]; });
    }
    // Each step moves the wanted section into place v; the places before it are already settled
    // and moving a later section does not disturb them.
    for (int v = 0; v < logical.size(); ++v) header->moveSection(header->visualIndex(logical[v]), v);
    m_laying = false;
  }

  QTableView* m_view;
  // Becomes null if the model is destroyed, which layout checks before using it.
  QPointer<DatasetModel> m_model;
  QList<GridColumnSpec> m_specs;
  QStringList m_order;  // lower-case field names in shown order
  // How many columns the last layout covered, so the next layout knows which delegates to clear.
  int m_delegated = 0;
  bool m_building = false;
  bool m_laying = false;
  ReadOnlyColumnDelegate* m_readOnly;
  MemoColumnDelegate* m_memo;
  MemoColumnDelegate* m_memoReadOnly;
  CheckBoxColumnDelegate* m_check;
};

}  // namespace

void ApplyGridColumns(QTableView* view, DatasetModel* model, const QList<GridColumnSpec>& columns) {
  GridColumnBinder* binder = GridColumnBinder::of(view);
  if (!binder) binder = new GridColumnBinder(view);
  binder->setColumns(model, columns);
}

QList<GridColumnSpec> GridColumnsInViewOrder(const QTableView* view) {
  const GridColumnBinder* binder = GridColumnBinder::of(view);
  return binder ? binder->columnsInViewOrder() : QList<GridColumnSpec>();
}

}  // namespace vm
