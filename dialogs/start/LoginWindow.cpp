/*
 * The login dialog: the user picks a department, which fills the user list, then a user, and types
 * a password that is checked against the connection given to the constructor. FormShow fills the
 * departments once, from the first showEvent. Choosing a department runs CboxDeptPropertiesChange,
 * which loads that department's users, and choosing a user stores FUserID, which cxBtnYesClick
 * passes to AuthenticateLogin. A failed lookup shows a box and leaves the window open, while a
 * third wrong password rejects the dialog. RegisterLoginWindow installs the ShowLoginWindow hook,
 * which runs the dialog modally on DM->ADOCM.
 */
#include "dialogs/start/LoginWindow.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/users/LoginAuth.h"
#include "dialogs/common/PaintGradient.h"
#include "dialogs/start/Startup.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace vm {

namespace {

// Turns the UTF-8 literals used for the Chinese captions into QString.
QString U(const char* text) { return QString::fromUtf8(text); }

// The banner's size also fixes the window's width in the constructor and Image1's height.
constexpr int kBannerWidth = 380;
constexpr int kBannerHeight = 64;

// The banner across the top: the product title on a gradient.
QPixmap bannerPicture() {
  QPixmap pm(kBannerWidth, kBannerHeight);
  // The painter ends when the function returns, so painting is finished before the pixmap is
  // handed back.
  QPainter p(&pm);
  PaintGradient(p, 0, 0x8A4B1F, 0xE7C9A8, pm.rect());  // deep blue to light blue
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f = QApplication::font();
  f.setPointSize(15);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // The title is inset 18 px from the left and 10 px from the right, and centred vertically.
  p.drawText(pm.rect().adjusted(18, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, ProductTitle);
  return pm;
}

}  // namespace

// Only a reference to conn is kept, so the Database must outlive the window: every lookup and the
// password check go through m_conn.
LoginWindow::LoginWindow(Database& conn, QWidget* parent) : QDialog(parent), m_conn(conn) {
  setObjectName(QStringLiteral("Flogin"));
  setWindowTitle(U("用户登陆"));
  // A window of its own on the task bar: fixed border, system menu and
  // minimise box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(bannerPicture());
  Image1->setScaledContents(true);
  Image1->setFixedHeight(kBannerHeight);

  lbl1 = new QLabel(U("部  门："), this);
  CboxDept = new QComboBox(this);
  CboxDept->setObjectName(QStringLiteral("CboxDept"));
  Label2 = new QLabel(U("用户名："), this);
  cboxName = new QComboBox(this);
  cboxName->setObjectName(QStringLiteral("cboxName"));
  Label1 = new QLabel(U("密  码："), this);
  cxEditPassword = new QLineEdit(this);
  cxEditPassword->setObjectName(QStringLiteral("cxEditPassword"));
  cxEditPassword->setEchoMode(QLineEdit::Password);
  lbl1->setBuddy(CboxDept);
  Label2->setBuddy(cboxName);
  Label1->setBuddy(cxEditPassword);

  cxBtnYes = new QPushButton(U("确认"), this);
  cxBtnYes->setObjectName(QStringLiteral("cxBtnYes"));
  // Enter triggers Confirm, and Cancel is kept from becoming the default button when it has focus.
  cxBtnYes->setDefault(true);
  cxBtnNo = new QPushButton(U("取消"), this);
  cxBtnNo->setObjectName(QStringLiteral("cxBtnNo"));
  cxBtnNo->setAutoDefault(false);
  btndbset = new QToolButton(this);
  btndbset->setObjectName(QStringLiteral("btndbset"));
  btndbset->setAutoRaise(true);
  btndbset->setToolTip(U("配置数据库"));
  btndbset->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  // Keeps the settings button out of the tab chain and off the keyboard path.
  btndbset->setFocusPolicy(Qt::NoFocus);

  auto* fields = new QGridLayout;
  fields->setContentsMargins(36, 16, 36, 8);
  fields->setHorizontalSpacing(8);
  fields->setVerticalSpacing(10);
  // The input column takes any spare width, while the labels keep their natural size.
  fields->setColumnStretch(1, 1);
  fields->addWidget(lbl1, 0, 0);
  fields->addWidget(CboxDept, 0, 1);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(cboxName, 1, 1);
  fields->addWidget(Label1, 2, 0);
  fields->addWidget(cxEditPassword, 2, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 4, 12, 12);
  buttons->addWidget(btndbset);
  buttons->addStretch();
  buttons->addWidget(cxBtnYes);
  buttons->addWidget(cxBtnNo);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(Image1);
  outer->addLayout(fields);
  outer->addLayout(buttons);

  setTabOrder(CboxDept, cboxName);
  setTabOrder(cboxName, cxEditPassword);
  setTabOrder(cxEditPassword, cxBtnYes);
  setTabOrder(cxBtnYes, cxBtnNo);

  // Enter in the password box reaches the default button: one attempt.
  connect(CboxDept, &QComboBox::currentIndexChanged, this, &LoginWindow::CboxDeptPropertiesChange);
  connect(cboxName, &QComboBox::currentIndexChanged, this, &LoginWindow::cboxNamePropertiesChange);
  connect(cxBtnYes, &QPushButton::clicked, this, &LoginWindow::cxBtnYesClick);
  connect(cxBtnNo, &QPushButton::clicked, this, &LoginWindow::cxBtnNoClick);
  connect(btndbset, &QToolButton::clicked, this, &LoginWindow::btndbsetClick);

  // The height comes from the layout's preferred height, so it is taken only after every widget
  // has been added.
  setFixedSize(QSize(kBannerWidth, sizeHint().height()));
}

void LoginWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show centres the window and loads the departments; later show events leave its
  // position and the user's choices as they are.
  if (m_shown) return;
  m_shown = true;
  // For example, a 380-wide window on a screen area whose centre x is 960 gets x = 960 - 189 =
  // 771.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  raise();
  activateWindow();
  FormShow();
}

// Errors the window does not handle itself are shown as the application
// shows any error; the window stays open.
void LoginWindow::showError(const QString& message) {
  ShowMessageBox(message, ProductTitle, QMessageBox::Critical, QMessageBox::Ok, this);
}

void LoginWindow::FormShow() {
  // Without the blocker, clearing and refilling the box would fire CboxDeptPropertiesChange for
  // each index change.
  const QSignalBlocker block(CboxDept);
  CboxDept->clear();
  try {
    for (const LoginChoice& dept : LoginDepartments(m_conn)) CboxDept->addItem(dept.name, dept.id);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
  // Signals are still blocked here, so no user list is loaded until the user picks a department.
  CboxDept->setCurrentIndex(-1);  // nothing chosen yet
}

void LoginWindow::CboxDeptPropertiesChange() {
  // An index of -1 means nothing is chosen, so there is nothing to load.
  if (CboxDept->currentIndex() < 0) return;
  // The id stored as item data in FormShow is read back as text.
  FDeptID = CboxDept->currentData().toString();
  const QSignalBlocker block(cboxName);
  cboxName->clear();
  try {
    for (const LoginChoice& user : LoginUsersOfDepartment(m_conn, FDeptID)) cboxName->addItem(user.name, user.id);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
  cboxName->setCurrentIndex(-1);  // nobody is preselected
}

void LoginWindow::cboxNamePropertiesChange() {
  // Records the chosen user's id for the password check.
  if (cboxName->count() > 0 && !cboxName->currentText().isEmpty()) FUserID = cboxName->currentData().toString();
}

void LoginWindow::cxBtnYesClick() {
  // A blank name is refused before any check and does not count as a failed attempt.
  if (TrimBlanks(cboxName->currentText()).isEmpty()) {
    ShowMessageBox(U("用户名不能为空！"), QString(), QMessageBox::Critical, QMessageBox::Ok, this);
    cboxName->setFocus();
    return;
  }
  LoginAccount account;
  bool ok = false;
  try {
    {
      // The password's check runs beside this window's loop, its input held.
      const BesideOpenings beside;
      ok = AuthenticateLogin(m_conn, FUserID, cxEditPassword->text(), &account);
    }
    // The login is applied only on success, with the account filled in by AuthenticateLogin and
    // the displayed user name.
    if (ok) ApplyLogin(m_conn, account, cboxName->currentText());
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
    return;  // not counted: the window stays open
  }
  if (ok) {
    accept();
    return;
  }
  // The count lasts for the window's lifetime, so the third wrong attempt shows a second box and
  // closes the dialog.
  ++FErrorCount;
  ShowMessageBox(U("你输入的用户或密码有误,请核对后再输入！"), U("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  cxEditPassword->setFocus();
  if (FErrorCount >= 3) {
    ShowMessageBox(U("输入三次用户或密码错误 , 系统将自动退出！"), U("错误"), QMessageBox::Critical, QMessageBox::Ok,
                   this);
    reject();
  }
}

void LoginWindow::cxBtnNoClick() { reject(); }

void LoginWindow::btndbsetClick() {
  // If no wizard opener is registered, the button does nothing.
  if (OpenConnectionWizard) OpenConnectionWizard();
}

// Forwards to the free function, using this window's connection.
bool LoginWindow::IsSystemUser(const QString& employeeId) { return vm::IsSystemUser(m_conn, employeeId); }

void RegisterLoginWindow() {
  ShowLoginWindow = [] {
    // Without the data module or its connection, the result is the same as a cancelled login.
    if (!DM || !DM->ADOCM) return false;
    LoginWindow window(*DM->ADOCM);
    // Only an accepted dialog, which means a successful login, returns true.
    return window.exec() == QDialog::Accepted;
  };
}

}  // namespace vm
