#include "platform/ui/ReadFailureBox.h"

#include "platform/database/Dataset.h"
#include "platform/ui/MessageBox.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vm {

namespace {

constexpr char kBoxName[] = "vm_readFailureBox";

// One per dataset, its child: the windows showing the dataset's rows.
class ReadFailureBox : public QObject {
 public:
  explicit ReadFailureBox(Dataset* dataset) : QObject(dataset) {
    setObjectName(QString::fromLatin1(kBoxName));
    connect(dataset, &Dataset::readFailed, this, &ReadFailureBox::show);
  }

  void watchFrom(QWidget* window) {
    m_windows.removeAll(nullptr);
    m_windows.removeAll(window);
    m_windows << window;
  }

 private:
  void show(const QString& error) {
    QWidget* front = nullptr;
    for (auto it = m_windows.crbegin(); it != m_windows.crend() && !front; ++it)
      if (*it && (*it)->window()->isVisible()) front = *it;
    if (!front) return;
    ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, front);
  }

  QList<QPointer<QWidget>> m_windows;
};

}  // namespace

void ShowReadFailures(Dataset* dataset, QWidget* window) {
  if (!dataset || !window) return;
  // Found by its name: only this file makes children so named.
  QObject* found = dataset->findChild<QObject*>(QString::fromLatin1(kBoxName), Qt::FindDirectChildrenOnly);
  auto* box = found ? static_cast<ReadFailureBox*>(found) : new ReadFailureBox(dataset);
  box->watchFrom(window);
}

}  // namespace vm
