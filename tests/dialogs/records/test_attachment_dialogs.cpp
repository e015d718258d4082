// The attachment properties dialog filled from a real file, and the
// write-back list's check-all and check-none buttons.
#include "dialogs/records/AttachmentDialog.h"
#include "dialogs/records/AttachmentWriteBackDialog.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

// Lets GoogleTest print a QString in a failed expectation as quoted UTF-8 text rather than as raw
// bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

TEST(AttachmentDialog, FillsTitleTypeAndSizeFromTheChosenFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Writes `size` bytes of 'x' to a new file in the temporary folder and returns its path. It uses
  // EXPECT rather than ASSERT because an ASSERT cannot sit in a lambda that returns a value.
  const auto make = [&](const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    return path;
  };
  // The title is the name up to its first dot and the type is the last suffix, so "合同.backup.docx"
  // gives "合同" and ".docx". Sizes are whole KB rounded down: 1536000 / 1024 = 1500, shown as
  // "1,500 KB", and 100 bytes give "0 KB". A path with no file behind it still gets a title and a
  // type, with "0 KB".
  const struct {
    QString path;
    const char* title;
    const char* type;
    const char* size;
  } cases[] = {
      {make(QStringLiteral("合同.backup.docx"), 2048), "合同", ".docx", "2 KB"},
      {make(QStringLiteral("README"), 100), "", "", "0 KB"},
      {make(QStringLiteral("报价单.xlsx"), 1536000), "报价单", ".xlsx", "1,500 KB"},
      {make(QStringLiteral("小.txt"), 100), "小", ".txt", "0 KB"},
      {dir.filePath(QStringLiteral("不存在.pdf")), "不存在", ".pdf", "0 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // A fresh dialog for each case; the QPointer lets the check after OK tell whether the window
    // was already destroyed.
    QPointer<AttachmentDialog> dlg = new AttachmentDialog;
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("附件"));
    dlg->edtPath->setText(c.path);
    dlg->show();  // the filling runs at the showing
    EXPECT_EQ(dlg->edtTitle->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(dlg->edtExName->text(), QString::fromUtf8(c.type));
    EXPECT_EQ(dlg->edtFileSize->text(), QString::fromUtf8(c.size));
    EXPECT_TRUE(dlg->edtPath->isReadOnly());
    EXPECT_TRUE(dlg->edtExName->isReadOnly());
    // Path and type are only derived and shown, so they are read-only; the title stays editable.
    EXPECT_FALSE(dlg->edtTitle->isReadOnly());
    // The user's own title and remark are what OK hands back.
    dlg->edtTitle->setText(QStringLiteral("新标题"));
    dlg->mmoRemark->setPlainText(QStringLiteral("说明"));
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    ASSERT_TRUE(dlg);  // a shown window is freed later, by the event loop
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->edtTitle->text(), QStringLiteral("新标题"));
    // Deleted here so each case's window is gone before the next one opens.
    delete dlg.data();
  }
}

// With no path, showing overwrites nothing: a title typed beforehand survives and the size stays
// empty.
TEST(AttachmentDialog, EmptyPathFillsNothingAndCancelRejects) {
  QPointer<AttachmentDialog> dlg = new AttachmentDialog;
  dlg->edtTitle->setText(QStringLiteral("留着"));
  dlg->show();
  EXPECT_EQ(dlg->edtTitle->text(), QStringLiteral("留着"));
  EXPECT_TRUE(dlg->edtFileSize->text().isEmpty());
  QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  delete dlg.data();
}

// Each row keeps the number passed to addItem under Qt::UserRole. checkedRows returns the indexes
// of checked rows in row order, so two rows with the same number (7) still count separately. btn3
// checks every row and btn4 unchecks every row.
TEST(AttachmentWriteBackDialog, CheckAllAndNoneAndTheCheckedRows) {
  QPointer<AttachmentWriteBackDialog> dlg = new AttachmentWriteBackDialog;
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("更新文件"));
  dlg->addItem(QStringLiteral("morb_a.docx"), 7);
  dlg->addItem(QStringLiteral("morb_b.txt"), 9);
  dlg->addItem(QStringLiteral("morb_c.txt"), 7);
  EXPECT_TRUE(dlg->checkedRows().isEmpty());  // all unchecked at first
  EXPECT_EQ(dlg->chklst1->item(1)->data(Qt::UserRole).toInt(), 9);
  QTest::mouseClick(dlg->btn3, Qt::LeftButton);
  EXPECT_EQ(dlg->checkedRows(), (QList<int>{0, 1, 2}));
  QTest::mouseClick(dlg->btn4, Qt::LeftButton);
  EXPECT_TRUE(dlg->checkedRows().isEmpty());
  // A row checked directly on its item, not through a button, is counted too.
  dlg->chklst1->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(dlg->checkedRows(), QList<int>{2});
  const struct {
    QPushButton* button;
    const char* caption;
  } buttons[] = {{dlg->btn1, "确定"}, {dlg->btn2, "取消"}, {dlg->btn3, "全选"}, {dlg->btn4, "全否"}};
  for (const auto& b : buttons) EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
  delete dlg.data();
}

}  // namespace
