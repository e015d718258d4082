#pragma once
// What the record editor's list pages (contacts, attachments) build and ask
// alike: their tool bar, their read-only grid, the saved customer before an
// addition and the question before a deletion.

#include "mainwindow/editor/RecordPageHost.h"

#include <QList>
#include <QPair>

class QTableView;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

// The page's column of parts, edge to edge.
QVBoxLayout* MakePageLayout(QWidget* page);

// A tool bar of text buttons on `page`.
QToolBar* MakePageToolBar(QWidget* page, const QString& name);

// `query`'s columns (field, caption) in `view`, read-only, whole rows
// selected, several at once, a failed reading shown in a box; the model
// belongs to `view`'s page.
DatasetModel* ShowRowsReadOnly(QTableView* view, Dataset* query, const QList<QPair<QString, QString>>& columns,
                               QWidget* page);

// Before adding to the customer in the editor: an unsaved new customer is
// saved when the user agrees. True when the customer's row exists; a
// customer deleted on another workstation is said so, a read failure goes
// to `showError`.
bool CustomerReadyForAdding(const RecordPageHost& host, Database& conn, QWidget* parent,
                            const std::function<void(const QString&)>& showError);

// "Delete record?" (or all the selected ones) asked; true on OK.
bool ConfirmDeleteRows(int count, QWidget* parent);

}  // namespace vm
