/*
 * Shows the field-settings query m_set in a table through a DatasetModel, in one of two modes
 * chosen by showGrid: field display names, or fast-input widths. Only the mode's editable column
 * accepts edits; the others get ReadOnlyColumnDelegate. A navigator toolbar moves between rows and
 * posts them. The owning dialog calls postQuery inside its transaction and closeQuery after it
 * commits. Restore copies the default column into the editable column for every row in one
 * transaction.
 */
#include "dialogs/options/OptionsFieldGridPage.h"

#include "core/fields/FieldChoices.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Transaction.h"
#include "platform/ui/GridDelegates.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace vm {

namespace {

void ShowDbError(QWidget* parent, const DbError& e) {
  ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, parent);
}

}  // namespace

OptionsFieldGridPage::OptionsFieldGridPage(Database& conn, Dataset* qrySet, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_set(qrySet) {
  QWidget* page = this;
  page->setObjectName(QStringLiteral("tsCfield"));
  m_gridModel = new DatasetModel(m_set, this);
  cxGridSet = new QTableView(page);
  cxGridSet->setObjectName(QStringLiteral("cxGridSet"));
  cxGridSet->verticalHeader()->setVisible(true);  // the row indicator
  cxGridSet->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridSet->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridSet->setModel(m_gridModel);
  m_gridModel->bindSelection(cxGridSet->selectionModel());
  // Database errors the model reports are shown over the dialog window, not over this page.
  connect(m_gridModel, &DatasetModel::errorOccurred, this, [this](const QString& message) {
    ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, window());
  });

  auto* bottom = new QWidget(page);
  bottom->setObjectName(QStringLiteral("Panel2"));
  cxDBNav = new QToolBar(bottom);
  cxDBNav->setObjectName(QStringLiteral("cxDBNav"));
  // Each action does nothing while the query is closed, and a DbError from its step becomes an
  // error box instead of leaving the slot.
  const auto nav = [this](const char* name, const char* text, std::function<void()> step) {
    QAction* a = cxDBNav->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, step = std::move(step)] {
      if (!m_set->isOpen()) return;
      try {
        step();
      } catch (const DbError& e) {
        ShowDbError(window(), e);
      }
    });
  };
  // Page moves jump ten rows, clamped at both ends. For example, from row 4 the prior page goes to
  // row 0 (max(0, -6)); with 25 records, from row 20 the next page goes to row 24 (min(24, 30)).
  constexpr int kPageRows = 10;
  nav("navFirst", "|◀", [this] { m_set->first(); });
  nav("navPriorPage", "◀◀", [this] { m_set->moveTo(std::max(0, m_set->currentRow() - kPageRows)); });
  nav("navPrior", "◀", [this] { m_set->prior(); });
  nav("navNext", "▶", [this] { m_set->next(); });
  nav("navNextPage", "▶▶", [this] {
    m_set->moveTo(std::min(m_set->recordCount() - 1, m_set->currentRow() + kPageRows));
  });
  nav("navLast", "▶|", [this] { m_set->last(); });
  nav("navPost", "✔", [this] { m_set->post(); });
  // Without the minimum width, the stretch next to the toolbar could squeeze its buttons out of
  // view.
  cxDBNav->setMinimumWidth(cxDBNav->sizeHint().width());  // every button stays in sight
  // Assigns the member through the reference and returns it, so each button is made, stored and
  // laid out in one expression.
  const auto button = [bottom](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(QString::fromUtf8(caption), bottom);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(cxDBNav);
  row->addStretch(1);
  row->addWidget(button(BBtnRstore, "BBtnRstore", "恢复默认值"));
  row->addWidget(button(BBtnCClose, "BBtnCClose", "关闭"));
  row->addWidget(button(btnListBox, "btnListBox", "更新可选项"));
  connect(BBtnRstore, &QPushButton::clicked, this, &OptionsFieldGridPage::BBtnRstoreClick);
  connect(BBtnCClose, &QPushButton::clicked, this, &OptionsFieldGridPage::BBtnCCloseClick);
  connect(btnListBox, &QPushButton::clicked, this, &OptionsFieldGridPage::btnListBoxClick);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(cxGridSet, 1);
  layout->addWidget(bottom);
}

void OptionsFieldGridPage::showGrid(bool inputWidths) {
  m_inputWidths = inputWidths;
  // The close button appears only in width mode, where it leads back to the field-list page.
  BBtnCClose->setVisible(inputWidths);
  // The query is closed before its SQL is replaced; an unposted edit from the other mode is
  // cancelled here.
  closeQuery();
  QStringList fields;
  QString editable;
  if (inputWidths) {
    fields = {QStringLiteral("FieldID"), QStringLiteral("DisplayName"), QStringLiteral("DefaultInputWidth"),
              QStringLiteral("InputWidth")};
    m_gridModel->setHeaderCaption(QStringLiteral("DisplayName"), QStringLiteral("字段名"));
    m_gridModel->setHeaderCaption(QStringLiteral("DefaultInputWidth"), QStringLiteral("默认显示宽度"));
    m_gridModel->setHeaderCaption(QStringLiteral("InputWidth"), QStringLiteral("显示宽度"));
    editable = QStringLiteral("InputWidth");
    m_set->setSql(FastInputWidthsSql());
  } else {
    fields = {QStringLiteral("FieldID"), QStringLiteral("DefaultDisplayName"), QStringLiteral("DisplayName")};
    m_gridModel->setHeaderCaption(QStringLiteral("DefaultDisplayName"), QStringLiteral("默认显示名"));
    m_gridModel->setHeaderCaption(QStringLiteral("DisplayName"), QStringLiteral("显示名"));
    editable = QStringLiteral("DisplayName");
    m_set->setSql(FieldCaptionsSql());
  }
  m_gridModel->setHeaderCaption(QStringLiteral("FieldID"), QStringLiteral("序号"));
  m_gridModel->setVisibleFields(fields);
  try {
    m_set->open();
  } catch (const DbError& e) {
    // A failed open is reported, and the delegates below are still set for the chosen columns.
    ShowDbError(window(), e);
  }
  // Column c is taken to be fields[c], in the order given to setVisibleFields. The editable column
  // gets no delegate, so the view's default editor applies. The replaced delegate is deleted after
  // the swap, and on the first call it is null.
  for (int c = 0; c < fields.size(); ++c) {
    QAbstractItemDelegate* old = cxGridSet->itemDelegateForColumn(c);
    cxGridSet->setItemDelegateForColumn(c, fields[c] == editable ? nullptr : new ReadOnlyColumnDelegate(cxGridSet));
    delete old;
  }
}

void OptionsFieldGridPage::closeQuery() {
  if (!m_set || !m_set->isOpen()) return;
  // An edit or insert that was not posted is cancelled before closing.
  if (m_set->state() != Dataset::State::Browse) m_set->cancel();
  m_set->close();
}

void OptionsFieldGridPage::postQuery() {
  // Only a row in Edit state is posted; a closed or browsing query is left alone.
  if (m_set && m_set->isOpen() && m_set->state() == Dataset::State::Edit) m_set->post();
}

void OptionsFieldGridPage::BBtnCCloseClick() {
  closeQuery();
  emit closedToLists();
}

void OptionsFieldGridPage::BBtnRstoreClick() {
  if (ShowMessageBox(QStringLiteral("当前操作将恢复到默认值，原有设置将被覆盖。是否确认？"), QStringLiteral("提示"),
                     QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, window()) != QMessageBox::Ok)
    return;
  // Confirming with the query closed does nothing.
  if (!m_set->isOpen()) return;
  const QString from = m_inputWidths ? QStringLiteral("DefaultInputWidth") : QStringLiteral("DefaultDisplayName");
  const QString to = m_inputWidths ? QStringLiteral("InputWidth") : QStringLiteral("DisplayName");
  try {
    Transaction tx(m_conn);
    // A pending edit is posted first, inside the transaction, so it is not lost when the cursor
    // moves to the first row.
    postQuery();
    m_set->first();
    while (!m_set->eof()) {
      m_set->edit();
      // Every row gets its default copied over; for example, in width mode a row with
      // DefaultInputWidth 80 and InputWidth 120 ends with InputWidth 80.
      m_set->setValue(to, m_set->value(from));
      m_set->post();
      m_set->next();
    }
    tx.commit();
  } catch (const DbError& e) {
    ShowDbError(window(), e);
    // After a failure the commit is skipped, and the rows are re-read from the database.
    m_set->refresh();  // the rows as stored
  }
  // On success and on failure alike, the grid ends on its first row.
  m_set->first();
}

void OptionsFieldGridPage::btnListBoxClick() {
  try {
    // RenameDictCategories runs after the post, and the completion message appears only when both
    // succeed.
    postQuery();  // a name just typed counts
    RenameDictCategories(m_conn);
  } catch (const DbError& e) {
    ShowDbError(window(), e);
    return;
  }
  ShowMessageBox(QStringLiteral("操作完成"), QString(), QMessageBox::Information, QMessageBox::Ok, window());
}

}  // namespace vm
