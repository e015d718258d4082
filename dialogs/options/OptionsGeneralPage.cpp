/*
 * Builds the general options page and ties its controls to the main window's settings and to
 * ProgramOptions. The editor-page boxes, the photo box and the start-page combo write to
 * MainWindowServices on every change. Those writes are skipped while m_filling is set, so fill can
 * set the controls without writing. The caption and numbering fields are read only in apply, which
 * checks the rule before storing anything. pageBoxes pairs each editor-page box with its page, and
 * both the connections and fill go through it.
 */
#include "dialogs/options/OptionsGeneralPage.h"

#include "core/app/AppState.h"
#include "core/app/OptionsChecks.h"
#include "core/app/ProgramOptions.h"
#include "core/numbering/CustomerNumber.h"
#include "platform/database/Database.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kCounterNote = QStringLiteral(
    "说明：     此数值在添加一条记录后会自动增加          \r\n      \r\n           "
    "程序正常关闭后会保存在配置文件中。\r\n          \r\n           请输入数字，不要含有字符。");

QStringList EditorPageNames() {
  return {QStringLiteral("常用信息"), QStringLiteral("个人信息"), QStringLiteral("单位信息"),
          QStringLiteral("快速输入"), QStringLiteral("名片模式"), QStringLiteral("细节显示")};
}

}  // namespace

// Eight pairs. The photo box is left out because it has its own setting, setPhotoPanelShown.
QList<std::pair<QCheckBox*, MainWindowServices::EditorPage>> OptionsGeneralPage::pageBoxes() const {
  using P = MainWindowServices::EditorPage;
  return {{CheckBoxNormal, P::Normal},   {CheckBoxPerson, P::Person}, {CheckBoxCo, P::Company},
          {CheckBoxInput, P::FastInput}, {CheckBoxCard, P::Card},     {CheckBoxDetail, P::Detail},
          {CheckBoxContact, P::Contact}, {chkAttachment, P::Attachment}};
}

OptionsGeneralPage::OptionsGeneralPage(Database& conn, MainWindowServices& main, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_main(main) {
  QWidget* page = this;
  page->setObjectName(QStringLiteral("tsForm"));
  const auto check = [page](QCheckBox*& box, const char* name, const char* caption) {
    box = new QCheckBox(QString::fromUtf8(caption), page);
    box->setObjectName(QString::fromLatin1(name));
    return box;
  };

  auto* shown = new QGroupBox(QStringLiteral(" 显示项 "), page);
  auto* shownLayout = new QGridLayout(shown);
  check(CheckBoxNormal, "CheckBoxNormal", "常用信息");
  check(CheckBoxPerson, "CheckBoxPerson", "个人信息");
  check(CheckBoxCo, "CheckBoxCo", "单位信息");
  check(CheckBoxInput, "CheckBoxInput", "快速输入");
  check(CheckBoxCard, "CheckBoxCard", "名片模式");
  check(CheckBoxDetail, "CheckBoxDetail", "细节显示");
  check(CheckBoxContact, "CheckBoxContact", "联系记录");
  check(chkAttachment, "chkAttachment", "附件");
  check(CheckBoxImage, "CheckBoxImage", "图片显示");
  const QList<QCheckBox*> shownBoxes = {CheckBoxNormal, CheckBoxPerson, CheckBoxCo,      CheckBoxInput, CheckBoxCard,
                                        CheckBoxDetail, CheckBoxContact, chkAttachment, CheckBoxImage};
  // Nine boxes in rows of three: box i goes to row i / 3, column i % 3, so chkAttachment (i = 7)
  // sits at row 2, column 1.
  for (int i = 0; i < shownBoxes.size(); ++i) shownLayout->addWidget(shownBoxes[i], i / 3, i % 3);

  auto* misc = new QGroupBox(QStringLiteral(" 杂项设置 "), page);
  auto* miscLayout = new QVBoxLayout(misc);
  miscLayout->addWidget(check(CheckBoxUDisk, "CheckBoxUDisk", "当在U盘中使用时参数不保存"));
  auto* start = new QGroupBox(QStringLiteral(" 启动 "), misc);
  auto* startLayout = new QGridLayout(start);
  auto* label2 = new QLabel(QStringLiteral("启动默认页面"), start);
  BoxDefaultViewPage = new QComboBox(start);
  BoxDefaultViewPage->setObjectName(QStringLiteral("BoxDefaultViewPage"));
  BoxDefaultViewPage->addItems(EditorPageNames());
  startLayout->addWidget(label2, 0, 0);
  startLayout->addWidget(BoxDefaultViewPage, 0, 1);
  startLayout->addWidget(check(chkSplash, "chkSplash", "显示欢迎画面"), 1, 0);
  startLayout->addWidget(check(CheckBoxUpdate, "CheckBoxUpdate", "自动检查更新"), 1, 1);
  startLayout->addWidget(check(chkAutoStart, "chkAutoStart", "在Windows启动时运行"), 2, 0);
  startLayout->addWidget(check(chkStartLoad, "chkStartLoad", "启动时载入数据"), 2, 1);
  miscLayout->addWidget(start);
  auto* tray = new QGridLayout;
  tray->addWidget(check(chkCloseToIcon, "chkCloseToIcon", "关闭时提示缩小到任务栏对话窗"), 0, 0);
  tray->addWidget(check(chkMinToIcon, "chkMinToIcon", "最小化时缩小到任务栏"), 0, 1);
  tray->addWidget(check(chkViewSysNode, "chkViewSysNode", "显示系统分组"), 1, 0);
  // fill decides whether this is enabled; a click only emits cardDesignerWanted.
  BitBtnCardSet = new QPushButton(QStringLiteral("自定义名片"), misc);
  BitBtnCardSet->setObjectName(QStringLiteral("BitBtnCardSet"));
  tray->addWidget(BitBtnCardSet, 1, 1, Qt::AlignLeft);
  miscLayout->addLayout(tray);

  auto* captionRow = new QHBoxLayout;
  captionRow->addWidget(new QLabel(QStringLiteral("标题显示内容:"), page));
  edtCaption = new QLineEdit(page);
  edtCaption->setObjectName(QStringLiteral("edtCaption"));
  captionRow->addWidget(edtCaption, 1);

  auto* numbering = new QGroupBox(QStringLiteral(" 自动编号规则 "), page);
  auto* numberingLayout = new QGridLayout(numbering);
  const auto note = [numbering](QToolButton*& b, const char* name, const char* hint) {
    b = new QToolButton(numbering);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("?"));
    b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  edtAutoID = new QLineEdit(numbering);
  edtAutoID->setObjectName(QStringLiteral("edtAutoID"));
  edtIDcount = new QLineEdit(numbering);
  edtIDcount->setObjectName(QStringLiteral("edtIDcount"));
  numberingLayout->addWidget(new QLabel(QStringLiteral("显示格式"), numbering), 0, 0);
  numberingLayout->addWidget(edtAutoID, 0, 1);
  numberingLayout->addWidget(note(btnAutoIdRead, "btnAutoIdRead", "编号使用说明"), 0, 2);
  numberingLayout->addWidget(new QLabel(QStringLiteral("记数值在此基础累加"), numbering), 1, 0);
  numberingLayout->addWidget(edtIDcount, 1, 1);
  numberingLayout->addWidget(note(btnIdCount, "btnIdCount", "记数使用说明"), 1, 2);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(shown);
  layout->addWidget(misc);
  layout->addLayout(captionRow);
  layout->addWidget(numbering);
  layout->addStretch(1);

  // The init-capture copies the page value into each lambda, so every connection writes the page
  // that its own box stands for.
  for (const auto& [box, shown] : pageBoxes()) {
    connect(box, &QCheckBox::toggled, this, [this, shown = shown](bool on) {
      if (!m_filling) m_main.setEditorPageShown(shown, on);
    });
  }
  connect(CheckBoxImage, &QCheckBox::toggled, this, [this](bool on) {
    if (!m_filling) m_main.setPhotoPanelShown(on);
  });
  connect(BoxDefaultViewPage, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The combo index is written as the start page, narrowed to qint16; the items follow
    // EditorPageNames' order.
    if (!m_filling) m_main.setDefaultViewPage(qint16(index));
  });
  connect(chkAutoStart, &QCheckBox::toggled, this, &OptionsGeneralPage::chkAutoStartClick);
  connect(BitBtnCardSet, &QPushButton::clicked, this, &OptionsGeneralPage::cardDesignerWanted);
  connect(btnAutoIdRead, &QToolButton::clicked, this, &OptionsGeneralPage::btnAutoIdReadClick);
  connect(btnIdCount, &QToolButton::clicked, this, &OptionsGeneralPage::btnAutoIdReadClick);
}

// Sets every control while m_filling is raised, so the toggled and index handlers skip their
// writes. chkAutoStart's handler still runs and calls SetAutoStart with the state just read.
void OptionsGeneralPage::fill(bool canDesignCards) {
  m_filling = true;
  BoxDefaultViewPage->setCurrentIndex(m_main.defaultViewPage());
  for (const auto& [box, shown] : pageBoxes()) box->setChecked(m_main.editorPageShown(shown));
  CheckBoxImage->setChecked(m_main.photoPanelShown());
  // Read through IsAutoStart for vomarkcrm rather than from ProgramOptions.
  chkAutoStart->setChecked(IsAutoStart(QStringLiteral("vomarkcrm")));
  edtCaption->setText(ProgramOptions.MainCaption);
  edtAutoID->setText(ProgramOptions.AutoIDFormat);
  edtIDcount->setText(QString::number(ProgramOptions.AutoIDCount));
  BitBtnCardSet->setEnabled(canDesignCards);
  m_filling = false;
}

bool OptionsGeneralPage::apply() {
  const QString pattern = edtAutoID->text().trimmed();
  QString error;
  // The pattern is tried by formatting the number 1 with it. A refusal shows
  // InvalidAutoIDFormatText and returns before anything is stored, so the caption is not stored
  // either.
  if (!FormatAutoID(pattern, 1, &error)) {
    ShowMessageBox(InvalidAutoIDFormatText(pattern), QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok,
                   window());
    return false;
  }
  const int count = AutoIDCountFromText(m_conn, edtIDcount->text());  // may throw: then nothing is stored
  // All three are written only after both checks have passed, so apply stores all of them or none.
  ProgramOptions.MainCaption = edtCaption->text().trimmed();
  ProgramOptions.AutoIDFormat = pattern;
  ProgramOptions.AutoIDCount = count;
  return true;
}

void OptionsGeneralPage::chkAutoStartClick(bool checked) {
  // Runs on every toggle, including the one fill causes; the program registered is vomarkcrm.exe
  // in AppFolder.
  const bool ok = SetAutoStart(checked, QStringLiteral("vomarkcrm"), AppFolder + QStringLiteral("vomarkcrm.exe"));
  // Filling only renews an entry; a user's change that did not take is said.
  if (!ok && !m_filling)
    ShowMessageBox(QStringLiteral("无法设置开机自动运行。"), QStringLiteral("提示"), QMessageBox::Warning,
                   QMessageBox::Ok, window());
}

void OptionsGeneralPage::btnAutoIdReadClick() {
  // Both btnAutoIdRead and btnIdCount open this same counter note, with an empty title.
  ShowMessageBox(kCounterNote, QString(), QMessageBox::Information, QMessageBox::Ok, window());
}

}  // namespace vm
