#pragma once
// "更新文件": the opened attachments as a check list; the checked ones are
// written back into the database after OK. The opener fills chklst1 (item
// text: the file name, Qt::UserRole: the attachment ID) and reads the
// check marks after OK.

#include "dialogs/common/BaseForm.h"

class QListWidget;
class QPushButton;

namespace vm {

class AttachmentWriteBackDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit AttachmentWriteBackDialog(QWidget* parent = nullptr);

  // Adds an unchecked item.
  void addItem(const QString& fileName, int attachmentId);
  // The rows of the checked items, in list order.
  QList<int> checkedRows() const;

  void btn3Click();  // "全选"
  void btn4Click();  // "全否"

  QListWidget* chklst1;
  QPushButton* btn1;
  QPushButton* btn2;
  QPushButton* btn3;
  QPushButton* btn4;
};

}  // namespace vm
