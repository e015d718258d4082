#include "core/FieldSettings.h"

#include "core/FieldSettingsDelegates.h"
#include "platform/Database.h"
#include "platform/DatasetModel.h"
#include "platform/Query.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <algorithm>

namespace vm {

namespace {

const char kBinderName[] = "vmGridColumnBinder";

bool sameField(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

GridColumnSpec specFromRow(const Query& q, const QString& name) {
  GridColumnSpec c;
  c.name = name;
  c.field = q.text(QStringLiteral("OldFieldName"));
  c.caption = q.text(QStringLiteral("DisplayName"));
  c.width = q.integer(QStringLiteral("DisplayWidth"));
  return c;
}

GridColumnSpec hiddenColumn(const QString& name, const QString& field, const QString& caption) {
  GridColumnSpec c;
  c.name = name;
  c.field = field;
  c.caption = caption;
  c.hidden = true;
  return c;
}

// Keeps a view's columns as ApplyGridColumns laid them out. A model reset
// (opening or refreshing the dataset) makes the header forget sizes, hidden
// sections and moves, so they are put back after every reset.
class GridColumnBinder : public QObject {
 public:
  explicit GridColumnBinder(QTableView* view) : QObject(view), m_view(view) {
    setObjectName(QLatin1String(kBinderName));
    m_readOnly = new ReadOnlyColumnDelegate(this);
    m_memo = new MemoColumnDelegate(this);
    m_memoReadOnly = new MemoColumnDelegate(this);
    m_memoReadOnly->setReadOnly(true);
    m_check = new CheckBoxColumnDelegate(this);
    QHeaderView* header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
      if (m_laying || size <= 0) return;
      if (GridColumnSpec* spec = specOfColumn(logical)) spec->width = size;
    });
  }

  static GridColumnBinder* of(const QTableView* view) {
    return dynamic_cast<GridColumnBinder*>(view->findChild<QObject*>(QLatin1String(kBinderName), Qt::FindDirectChildrenOnly));
  }

  void setColumns(DatasetModel* model, const QList<GridColumnSpec>& columns) {
    if (m_model != model) {
      if (m_model) disconnect(m_model, nullptr, this, nullptr);
      m_model = model;
      connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { rememberOrder(); });
      connect(model, &QAbstractItemModel::modelReset, this, [this] { layout(); });
    }
    m_specs = columns;
    m_order.clear();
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
    if (header->count() == 0) return m_specs;
    QList<GridColumnSpec> out;
    for (int v = 0; v < header->count(); ++v) {
      const int logical = header->logicalIndex(v);
      const GridColumnSpec* spec = specOfColumn(logical);
      if (!spec) continue;
      GridColumnSpec c = *spec;
      if (!header->isSectionHidden(logical)) c.width = header->sectionSize(logical);
      out << c;
    }
    return out;
  }

 private:
  QString fieldOfColumn(int logical) const {
    if (!m_model || !m_model->dataset()) return {};
    return m_model->dataset()->fieldNames().value(m_model->fieldOfColumn(logical));
  }

  GridColumnSpec* specOfColumn(int logical) {
    const QString field = fieldOfColumn(logical);
    if (field.isEmpty()) return nullptr;
    for (GridColumnSpec& c : m_specs)
      if (sameField(c.field, field)) return &c;
    return nullptr;
  }
  const GridColumnSpec* specOfColumn(int logical) const {
    return const_cast<GridColumnBinder*>(this)->specOfColumn(logical);
  }

  QAbstractItemDelegate* delegateFor(const GridColumnSpec& spec) const {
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
    for (int v = 0; v < header->count(); ++v) m_order << fieldOfColumn(header->logicalIndex(v)).toLower();
  }

  void layout() {
    if (!m_model || m_view->model() != m_model) return;
    m_laying = true;
    QHeaderView* header = m_view->horizontalHeader();
    const int count = m_model->columnCount();
    for (int c = count; c < m_delegated; ++c) m_view->setItemDelegateForColumn(c, nullptr);
    m_delegated = count;
    for (int c = 0; c < count; ++c) {
      const GridColumnSpec* spec = specOfColumn(c);
      if (!spec) continue;
      m_view->setItemDelegateForColumn(c, delegateFor(*spec));
      if (spec->width > 0) header->resizeSection(c, spec->width);
      m_view->setColumnHidden(c, spec->hidden);
    }
    // Shown order: the order kept from before a reset, else the columns' own.
    QList<int> logical;
    for (int c = 0; c < count; ++c) logical << c;
    if (!m_order.isEmpty()) {
      auto rank = [this](int c) {
        const qsizetype i = m_order.indexOf(fieldOfColumn(c).toLower());
        return i < 0 ? m_order.size() : i;
      };
      std::stable_sort(logical.begin(), logical.end(), [&](int a, int b) { return rank(a) < rank(b); });
    }
    for (int v = 0; v < logical.size(); ++v) header->moveSection(header->visualIndex(logical[v]), v);
    m_laying = false;
  }

  QTableView* m_view;
  QPointer<DatasetModel> m_model;
  QList<GridColumnSpec> m_specs;
  QStringList m_order;  // lower-case field names in shown order
  int m_delegated = 0;
  bool m_building = false;
  bool m_laying = false;
  ReadOnlyColumnDelegate* m_readOnly;
  MemoColumnDelegate* m_memo;
  MemoColumnDelegate* m_memoReadOnly;
  CheckBoxColumnDelegate* m_check;
};

DatasetModel* datasetModelOf(QTableView* view) {
  auto* model = qobject_cast<DatasetModel*>(view->model());
  Q_ASSERT_X(model, "grid builder", "the view's model must be a DatasetModel");
  return model;
}

bool saveEach(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns, const QString& pattern,
              bool widths) {
  try {
    for (int i = 0; i < columns.size(); ++i) {
      const GridColumnSpec& c = columns[i];
      conn.execute(pattern.arg(widths ? c.width : i).arg(SqlQuote(c.field), SqlQuote(tableName)));
    }
  } catch (const DbError&) {
    return false;
  }
  return true;
}

}  // namespace

QString StripDots(const QString& name) {
  QString out = name;
  out.remove(QLatin1Char('.'));
  return out;
}

ClientGridColumns ClientGridColumnSpecs(Database& conn) {
  ClientGridColumns grid;
  Query q(conn);
  q.open(QStringLiteral(" SELECT CN.OldFieldName,CN.DisplayName,CN.DisplayWidth  FROM VIEWCFG AS CN WHERE "
                        "((CN.IsDisplay = 1) and (CN.TableName = 'CLIENTINFO'))  ORDER BY CN.DisplaySort ASC "));
  while (q.next()) {
    GridColumnSpec c = specFromRow(q, QString());
    c.name = QStringLiteral("cxGDB") + c.field;
    c.memo = sameField(c.field, QStringLiteral("Remark")) || sameField(c.field, QStringLiteral("CORemark"));
    const int index = static_cast<int>(grid.columns.size());
    if (sameField(c.field, QStringLiteral("ClientID"))) grid.clientIdColumn = index;
    if (sameField(c.field, QStringLiteral("ClassView"))) grid.classViewColumn = index;
    if (sameField(c.field, QStringLiteral("TextColor"))) grid.textColorColumn = index;
    grid.columns << c;
  }
  auto addHidden = [&grid](int& index, const QString& name, const QString& field, const QString& caption) {
    if (index >= 0) return;
    index = static_cast<int>(grid.columns.size());
    grid.columns << hiddenColumn(name, field, caption);
  };
  addHidden(grid.classViewColumn, QStringLiteral("cxGDBClassView1"), QStringLiteral("ClassView"),
            QStringLiteral("分组编号"));
  addHidden(grid.textColorColumn, QStringLiteral("cxGDBTextColor"), QStringLiteral("TextColor"),
            QStringLiteral("颜色标志"));
  addHidden(grid.clientIdColumn, QStringLiteral("cxGDBClientID"), QStringLiteral("ClientID"),
            QStringLiteral("内部编号"));
  return grid;
}

QList<GridColumnSpec> GridColumnSpecsFromViewCfg(Database& conn, const QString& prefix, const QString& sql,
                                                 const QString& suffix, const QString& keyField, int* keyColumn) {
  QList<GridColumnSpec> columns;
  int key = -1;
  Query q(conn);
  q.open(sql);
  while (q.next()) {
    GridColumnSpec c = specFromRow(q, QString());
    c.name = prefix + StripDots(c.field) + suffix;
    c.editable = q.value(QStringLiteral("IsModify")).toInt() != 0;
    if (c.field == keyField) key = static_cast<int>(columns.size());
    columns << c;
  }
  if (key < 0) {
    key = static_cast<int>(columns.size());
    columns << hiddenColumn(prefix + keyField + suffix, keyField, QStringLiteral("编号"));
  }
  if (keyColumn) *keyColumn = key;
  return columns;
}

QString GridForTableSql(const QString& tableName) {
  return QStringLiteral("SELECT * FROM VIEWCFG WHERE ((TableName = '%1') and (IsDisplay <> 0)) ORDER BY %2 %3")
      .arg(SqlQuote(tableName), QStringLiteral("ViewSort"), QStringLiteral("ASC"));
}

QList<GridColumnSpec> SettingColumnSpecs(const QString& caption1, const QString& caption2, const QString& field1,
                                         const QString& field2) {
  GridColumnSpec name;
  name.name = QStringLiteral("FN") + field1;
  name.field = field1;
  name.caption = caption1;
  name.width = 100;
  GridColumnSpec flag;
  flag.name = QStringLiteral("FN") + field2;
  flag.field = field2;
  flag.caption = caption2;
  flag.width = 100;
  flag.editable = true;
  flag.checkBox = true;
  return {name, flag};
}

void ApplyGridColumns(QTableView* view, DatasetModel* model, const QList<GridColumnSpec>& columns) {
  GridColumnBinder* binder = GridColumnBinder::of(view);
  if (!binder) binder = new GridColumnBinder(view);
  binder->setColumns(model, columns);
}

QList<GridColumnSpec> GridColumnsInViewOrder(const QTableView* view) {
  const GridColumnBinder* binder = GridColumnBinder::of(view);
  return binder ? binder->columnsInViewOrder() : QList<GridColumnSpec>();
}

bool BuildClientGridColumns(Database& conn, QTableView* view, int& clientIdColumn, int& classViewColumn,
                            int& textColorColumn) {
  const ClientGridColumns grid = ClientGridColumnSpecs(conn);
  ApplyGridColumns(view, datasetModelOf(view), grid.columns);
  clientIdColumn = grid.clientIdColumn;
  classViewColumn = grid.classViewColumn;
  textColorColumn = grid.textColorColumn;
  return true;
}

void BuildGridForTable(Database& conn, const QString& tableName, QTableView* view, DatasetModel* dataSource) {
  int key = -1;
  const QList<GridColumnSpec> columns =
      GridColumnSpecsFromViewCfg(conn, tableName, GridForTableSql(tableName), QString(), QStringLiteral("ID"), &key);
  ApplyGridColumns(view, dataSource, columns);
}

int BuildGridFromViewCfg(Database& conn, const QString& prefix, const QString& sql, const QString& suffix,
                         const QString& keyField, QTableView* view) {
  int key = -1;
  const QList<GridColumnSpec> columns = GridColumnSpecsFromViewCfg(conn, prefix, sql, suffix, keyField, &key);
  ApplyGridColumns(view, datasetModelOf(view), columns);
  return key;
}

void AddSettingColumns(QTableView* view, const QString& caption1, const QString& caption2, const QString& field1,
                       const QString& field2) {
  ApplyGridColumns(view, datasetModelOf(view), SettingColumnSpecs(caption1, caption2, field1, field2));
}

void SetViewCfgFlagForTable(Database& conn, const QString& tableName, const QString& field, bool value) {
  conn.execute(QStringLiteral("UPDATE VIEWCFG SET %1 = %2 WHERE ((TableName = '%3'))")
                   .arg(field, value ? QStringLiteral("1") : QStringLiteral("0"), SqlQuote(tableName)));
}

bool SaveColumnWidths(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns) {
  return saveEach(conn, tableName, columns,
                  QStringLiteral("UPDATE VIEWCFG SET DisplayWidth= %1 WHERE (OldFieldName = '%2') and (TableName = '%3')"),
                  true);
}

bool SaveColumnOrder(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns) {
  return saveEach(conn, tableName, columns,
                  QStringLiteral("UPDATE VIEWCFG SET DisplaySort = %1 WHERE (OldFieldName = '%2') and (TableName = '%3')"),
                  false);
}

bool SaveColumnWidths(Database& conn, const QString& tableName, const QTableView* view) {
  return SaveColumnWidths(conn, tableName, GridColumnsInViewOrder(view));
}

bool SaveColumnOrder(Database& conn, const QString& tableName, const QTableView* view) {
  return SaveColumnOrder(conn, tableName, GridColumnsInViewOrder(view));
}

}  // namespace vm
