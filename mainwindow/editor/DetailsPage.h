#pragma once
// The record editor's page "细节显示": every filled field of the record shown
// as "caption : value", lines 1 to 19 in the left memo and the rest in the
// right one, which scrolls from line 39 on.

#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace vm {

class Dataset;

class DetailsPage : public QWidget {
  Q_OBJECT
 public:
  // `isActive`: the page is the editor's current one (only then it fills).
  DetailsPage(Dataset* dataset, std::function<bool()> isActive, QWidget* parent = nullptr);

  // Fills the memos from the current record when the page is shown.
  void refresh();

  static void FillDetailMemos(QPlainTextEdit* memo1, QPlainTextEdit* memo2, const QString& clientId, Dataset* dataset);
  static void AddDetailLine(int n, QPlainTextEdit* memo1, QPlainTextEdit* memo2, const QString& line);
  void PdetailResize();

  QWidget* Pdetail;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dataset* m_dataset;
  std::function<bool()> m_isActive;
};

}  // namespace vm
