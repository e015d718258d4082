/*
 * Builds the reminder page, which writes most of its settings straight into ProgramOptions as they
 * change. Each change handler skips its write while fill sets the controls under m_filling.
 * Changing the contact lead time also sets IsRemindOver to 0 on every CONTACT row. The sound file
 * can be changed only through the popup menu behind 浏览..., because its edit is read-only.
 */
#include "dialogs/options/OptionsReminderPage.h"

#include "core/app/AppState.h"
#include "core/app/OptionsChecks.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vm {

OptionsReminderPage::OptionsReminderPage(Database& conn, QWidget* parent) : QWidget(parent), m_conn(conn) {
  QWidget* page = this;
  page->setObjectName(QStringLiteral("tsmsg"));
  const auto check = [](QCheckBox*& box, QWidget* parent, const char* name, const char* caption) {
    box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
  };
  const auto combo = [](QComboBox*& box, QWidget* parent, const char* name, const QStringList& items) {
    box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
  };
  // Every spin box starts at 0: birthdays take 0 to 50 days and prompt windows 0 to 240 seconds,
  // where 0 means no automatic close.
  const auto spin = [](QSpinBox*& box, QWidget* parent, const char* name, int max) {
    box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, max);
    return box;
  };

  auto* remind = new QGroupBox(QStringLiteral(" 提醒选项 "), page);
  auto* rl = new QGridLayout(remind);
  rl->addWidget(new QLabel(QStringLiteral("联系提醒提前时间"), remind), 0, 0);
  // Seven lead times. The index becomes minutes through IntervalIndexToMinutes, and stored minutes
  // become an index through MinutesToIntervalIndex.
  rl->addWidget(combo(cbbDayContact, remind, "cbbDayContact",
                      {QStringLiteral("1分钟"), QStringLiteral("5分钟"), QStringLiteral("10分钟"),
                       QStringLiteral("15分钟"), QStringLiteral("20分钟"), QStringLiteral("30分钟"),
                       QStringLiteral("60分钟")}),
                0, 1);
  rl->addWidget(new QLabel(QStringLiteral("生日纪念日提醒天数"), remind), 1, 0);
  rl->addWidget(spin(SEditDays, remind, "SEditDays", 50), 1, 1);
  rl->addWidget(new QLabel(QStringLiteral("默认弹出提醒分页"), remind), 2, 0);
  rl->addWidget(combo(cboxRemindPage, remind, "cboxRemindPage",
                      {QStringLiteral("生日提醒"), QStringLiteral("农历生日提醒"), QStringLiteral("纪念日提醒"),
                       QStringLiteral("联系提醒"), QStringLiteral("实时联系提醒")}),
                2, 1);
  rl->addWidget(check(chkWav, remind, "chkWav", "铃声提醒"), 3, 0);
  auto* wavRow = new QHBoxLayout;
  edtWav = new QLineEdit(remind);
  edtWav->setObjectName(QStringLiteral("edtWav"));
  edtWav->setReadOnly(true);
  btnWavOpen = new QPushButton(QStringLiteral("浏览..."), remind);
  btnWavOpen->setObjectName(QStringLiteral("btnWavOpen"));
  wavRow->addWidget(edtWav, 1);
  wavRow->addWidget(btnWavOpen);
  rl->addLayout(wavRow, 3, 1);
  rl->addWidget(check(CheckBoxRemind, remind, "CheckBoxRemind", "提醒窗主动弹出"), 4, 0);
  rl->addWidget(check(chkCnBirthday, remind, "chkCnBirthday", "农历生日提醒"), 4, 1);

  // 浏览... opens this menu at the mouse: N5 picks a file and N2 sets the fixed default sound.
  pmwav = new QMenu(this);
  pmwav->setObjectName(QStringLiteral("pmwav"));
  N5 = pmwav->addAction(QStringLiteral("浏览..."));
  N5->setObjectName(QStringLiteral("N5"));
  N2 = pmwav->addAction(QStringLiteral("默  认"));
  N2->setObjectName(QStringLiteral("N2"));

  auto* prompts = new QGroupBox(QStringLiteral(" 提示窗口类选项 "), page);
  auto* pl = new QGridLayout(prompts);
  pl->addWidget(new QLabel(QStringLiteral("提示窗口自动关闭时间(秒),0秒则不自动关闭"), prompts), 0, 0);
  pl->addWidget(spin(seCloseTime, prompts, "seCloseTime", 240), 0, 1);
  pl->addWidget(check(CheckBoxViewMessage, prompts, "CheckBoxViewMessage", "主动弹出检查提示窗"), 1, 0);
  pl->addWidget(check(chkNoSort, prompts, "chkNoSort", "提示隶属分组没有被选择"), 1, 1);
  pl->addWidget(check(chkmob, prompts, "chkmob", "内嵌查询归属地弹出窗口模式"), 2, 0);
  pl->addWidget(check(chkSameNumber, prompts, "chkSameNumber", "检查号码是否有相同"), 2, 1);
  pl->addWidget(check(chkMobileValid, prompts, "chkMobileValid", "检查手机号码是否有效"), 3, 0);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(remind);
  layout->addWidget(prompts);
  layout->addStretch(1);

  connect(cbbDayContact, &QComboBox::currentIndexChanged, this, &OptionsReminderPage::cbbDayContactChange);
  connect(SEditDays, &QSpinBox::valueChanged, this, [this](int days) {
    if (!m_filling) ProgramOptions.BirthdayRemindDays = days;
  });
  connect(cboxRemindPage, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!m_filling) ProgramOptions.RemindPageIndex = index;
  });
  connect(seCloseTime, &QSpinBox::valueChanged, this, [this](int seconds) {
    if (!m_filling && seconds >= 0) ProgramOptions.PromptSeconds = seconds;
  });
  // Here the checkbox only enables the path and its button; fill sets those two from
  // ProgramOptions.IsWav.
  connect(chkWav, &QCheckBox::toggled, this, [this](bool on) {
    edtWav->setEnabled(on);
    btnWavOpen->setEnabled(on);
  });
  connect(btnWavOpen, &QPushButton::clicked, this, [this] { pmwav->popup(QCursor::pos()); });
  connect(N5, &QAction::triggered, this, &OptionsReminderPage::N5Click);
  connect(N2, &QAction::triggered, this, &OptionsReminderPage::N2Click);
}

// Sets each control from ProgramOptions under m_filling, so the handlers do not write the values
// back.
void OptionsReminderPage::fill() {
  m_filling = true;
  cboxRemindPage->setCurrentIndex(ProgramOptions.RemindPageIndex);
  edtWav->setEnabled(ProgramOptions.IsWav);
  btnWavOpen->setEnabled(ProgramOptions.IsWav);
  SEditDays->setValue(ProgramOptions.BirthdayRemindDays);
  cbbDayContact->setCurrentIndex(MinutesToIntervalIndex(ProgramOptions.PMinute));
  edtWav->setText(ProgramOptions.WavPath);
  seCloseTime->setValue(ProgramOptions.PromptSeconds);
  // Besides filling the controls, replaces ProgramOptions.BakPath with what CheckedBakPath returns
  // for it and AppFolder, although no control on this page shows it.
  ProgramOptions.BakPath = CheckedBakPath(ProgramOptions.BakPath, AppFolder);
  m_filling = false;
}

void OptionsReminderPage::cbbDayContactChange(int index) {
  // An index below 0 means the combo has no current item; nothing is written then.
  if (m_filling || index < 0) return;
  // The minutes are stored before the database write, so on DbError the new lead time stays and
  // only the error is shown.
  ProgramOptions.PMinute = IntervalIndexToMinutes(index);
  // Every contact's reminder is due again under the new lead time.
  try {
    UpdateAllRows(m_conn, QStringLiteral("CONTACT"), QStringLiteral("IsRemindOver"), QStringLiteral("0"));
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, window());
  }
}

void OptionsReminderPage::N5Click() {
  const QString file = ChooseOpenFileName(window(), QStringLiteral("打开"), QStringLiteral("wav files (*.wav)"));
  // An empty name means the file dialog gave no file, and the current path is kept.
  if (file.isEmpty()) return;
  edtWav->setText(file);
  ProgramOptions.WavPath = file;
}

void OptionsReminderPage::N2Click() {
  // Shows and stores the same fixed path, written at once like a browsed file.
  edtWav->setText(QStringLiteral("sound\\remind.wav"));
  ProgramOptions.WavPath = QStringLiteral("sound\\remind.wav");
}

}  // namespace vm
