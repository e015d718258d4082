#pragma once
// The record editor's page "附件": the files kept with the customer in the
// editor. Adds a file (described in AttachmentDialog), opens one with the
// desktop's program through a temporary copy, saves a copy elsewhere,
// removes files, and writes changed copies back (AttachmentWriteBackDialog).

#include "mainwindow/editor/RecordPageHost.h"

#include <QList>
#include <QWidget>

class QAction;
class QTableView;
class QToolBar;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

class AttachmentPage : public QWidget {
  Q_OBJECT
 public:
  // `query` lists the attachments (the data module's qryAttach when null).
  explicit AttachmentPage(RecordPageHost host, QWidget* parent = nullptr, Dataset* query = nullptr);
  ~AttachmentPage() override;

  // Reloads the list when this page is the one shown.
  void RefreshAttachmentList(const QString& clientId);
  // Reloads the list for CurrentClientID whatever the page.
  void ReloadAttachments();

  void actAttAddExecute();
  void actAttRemoveExecute();
  void actAttOpenExecute();
  void actAttSaveAsExecute();
  void actAttUpdateExecute();
  // The file choice and the insert behind "添加"; false when nothing was added.
  bool AddAttachment();

  // One opened attachment: its temporary copy and its ID.
  struct OpenedAttachment {
    QString path;
    int id = 0;
  };
  const QList<OpenedAttachment>& openedAttachments() const { return m_opened; }

  // The folder temporary copies go in (TempFolder when empty).
  void setTempFolder(const QString& folder) { m_tempFolder = folder; }

  QToolBar* bxbarAtt;
  QTableView* cxGridAttachDB;
  QAction* actAttAdd;
  QAction* actAttRemove;
  QAction* actAttOpen;
  QAction* actAttSaveAs;
  QAction* actAttUpdate;

 private:
  Database& conn() const;
  bool hasCurrent() const;
  void openList(const QString& clientId);
  void enableByRows();
  void showError(const QString& message);
  void logForCustomer(const QString& prefix);
  void forgetOpened(int index, bool removeFile);
  QList<int> selectedIds() const;

  RecordPageHost m_host;
  Dataset* m_query;
  DatasetModel* m_model;
  QList<OpenedAttachment> m_opened;
  QString m_tempFolder;
};

}  // namespace vm
