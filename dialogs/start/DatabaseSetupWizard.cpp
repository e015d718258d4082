/*
 * Builds a three-page wizard that writes the database connection settings. m_page runs from 1
 * (welcome, with the current settings) to 2 (engine, server, database and login) to 3 (finish).
 * The engine chosen selects a row of kEngines, which supplies the captions, memo texts and
 * defaults. "测试连接" probes a connection built from the fields without saving anything. "完成" writes
 * the settings file and remembers the server. ShowConnectionWizard runs the wizard modally and
 * keeps Fdbset pointing at it meanwhile.
 */
#include "dialogs/start/DatabaseSetupWizard.h"

#include "core/database/ConnectionProbe.h"

#include "core/database/DataModule.h"
#include "core/database/DatabaseSettings.h"
#include "core/users/PasswordScramble.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/text/Gbk.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vm {

// Points to the wizard while ShowConnectionWizard runs it, and is null otherwise.
DatabaseSetupWizard* Fdbset = nullptr;

namespace {

// What the wizard says and assumes for each engine.
struct EngineTexts {
  DbEngine engine;
  const char* choice;         // item of the engine list
  const char* name;           // in messages and the memo
  const char* osLogin;        // the radio button of the operating-system login
  const char* passwordLogin;  // the radio button of the engine's own login
  const char* osLoginMemo;
  const char* passwordLoginMemo;
  const char* defaultAdmin;
  const char* defaultDatabase;
  const char* maintenanceDatabase;  // always there on a reachable SQL Server; unused elsewhere
};

// The order of this table is the order of the engine list. The SQLite row leaves the server and
// login texts empty, because those controls are disabled for it.
const EngineTexts kEngines[] = {
    {DbEngine::SQLite, "内置数据库 (SQLite)", "内置数据库", "", "", "", "", "", "Vomark.db", ""},
    {DbEngine::PostgreSQL, "PostgreSQL 服务器", "PostgreSQL", "操作系统用户登录(&W)", "PostgreSQL 身份验证(Q)",
     "操作系统用户认证", "PostgreSQL身份认证", "postgres", "vomark", ""},
    {DbEngine::SqlServer, "SQL Server 服务器", "SQL Server", "Windows身份验证(&W)", "SQL Server 身份验证(Q)",
     "windows身份认证", "SQL Server身份认证", "sa", "vomark", "master"},
};

const EngineTexts& textsFor(DbEngine engine) {
  for (const EngineTexts& t : kEngines)
    if (t.engine == engine) return t;
  // An engine that is not in the table gets the first row's texts.
  return kEngines[0];
}

QString U(const char* text) { return QString::fromUtf8(text); }

const QString kServers = QStringLiteral("Servers");
// The settings keep at most this many servers, as keys Server1 to Server10 in the Servers section.
constexpr int kRememberedServers = 10;
const QString kLocalHost = QStringLiteral("127.0.0.1");

// The 48 x 48 picture at the right of the banner: a database drum.
QPixmap databasePicture() {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body(70, 120, 190), top(140, 180, 230), edge(40, 80, 140);
  p.setPen(QPen(edge, 1.5));
  // The bands are drawn from the bottom up, so each higher band covers the top of the one below.
  // The lowest band starts at y = 8 + 2 * 11 = 30, and its lower arc sits in a rect from y 35 to
  // 47, inside the 48-pixel picture. The top ellipse is drawn last.
  for (int layer = 2; layer >= 0; --layer) {
    const qreal y = 8 + layer * 11;
    QPainterPath side;
    side.moveTo(8, y);
    side.lineTo(8, y + 11);
    side.arcTo(QRectF(8, y + 5, 32, 12), 180, 180);
    side.lineTo(40, y);
    side.closeSubpath();
    p.setBrush(body);
    p.drawPath(side);
  }
  p.setBrush(top);
  p.drawEllipse(QRectF(8, 2, 32, 12));
  return pm;
}

// dbset.ini is GBK: a character it lacks would be saved as '?' and the
// connection would never work. Says which field holds one and goes there.
bool fieldsCanBeSaved(DatabaseSetupWizard* w) {
  const std::pair<QWidget*, const char*> fields[] = {
      {w->cboxSer, "服务器"}, {w->edtdbname, "数据库名"}, {w->edtname, "登录名"}, {w->edtpass, "密码"}};
  // Fields are checked in display order. Only the first field that cannot be saved is reported and
  // focused.
  for (const auto& [field, name] : fields) {
    const auto* box = qobject_cast<QComboBox*>(field);
    if (IsGbkText(box ? box->currentText() : static_cast<QLineEdit*>(field)->text())) continue;
    ShowMessageBox(QStringLiteral("%1中含有无法保存的字符，请修改。").arg(U(name)), U("提示"), QMessageBox::Warning,
                   QMessageBox::Ok, w);
    field->setFocus();
    return false;
  }
  return true;
}

}  // namespace

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The click counts only when the left button is released inside the label, so pressing and
  // dragging off the label does not count.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

QStringList RememberedServers(const QString& programFolder) {
  const IniFile ini(DbSettingsPath(programFolder));
  QStringList servers;
  for (int i = 1; i <= kRememberedServers; ++i) {
    const QString s = ini.readString(kServers, QStringLiteral("Server%1").arg(i)).trimmed();
    // Empty entries are dropped, and duplicates are dropped without regard to case. The first one
    // is kept, so "DB1" in Server1 and "db1 " in Server2 give just "DB1".
    if (!s.isEmpty() && !servers.contains(s, Qt::CaseInsensitive)) servers << s;
  }
  return servers;
}

void RememberServer(const QString& programFolder, const QString& server) {
  const QString s = server.trimmed();
  if (s.isEmpty()) return;
  QStringList servers = RememberedServers(programFolder);
  // The server moves to the front, and any copy in another case is removed. If the list was
  // already full, only the first ten are written back, so the last remembered server falls off.
  servers.removeIf([&](const QString& x) { return x.compare(s, Qt::CaseInsensitive) == 0; });
  servers.prepend(s);
  IniFile ini(DbSettingsPath(programFolder));
  // With write-through off, erasing the section and writing the keys reach the file together in
  // updateFile.
  ini.setWriteThrough(false);
  ini.eraseSection(kServers);
  for (int i = 0; i < servers.size() && i < kRememberedServers; ++i)
    ini.writeString(kServers, QStringLiteral("Server%1").arg(i + 1), servers[i]);
  ini.updateFile();
}

QStringList ServerChoices(const QString& programFolder) {
  QStringList choices = RememberedServers(programFolder);
  const QString current = ReadDbSettings(DbSettingsPath(programFolder)).serverName.trimmed();
  // The server in the current settings is added only when the settings file exists and the list
  // does not hold it yet. The local address is always offered last if it is missing.
  if (QFileInfo::exists(DbSettingsPath(programFolder)) && !current.isEmpty() &&
      !choices.contains(current, Qt::CaseInsensitive))
    choices << current;
  if (!choices.contains(kLocalHost)) choices << kLocalHost;
  return choices;
}

DatabaseSetupWizard::DatabaseSetupWizard(QWidget* parent) : WizardForm(parent) {
  setObjectName(QStringLiteral("Fdbset"));
  setWindowTitle(U("数据库配置向导"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  lbl2->setText(U("欢迎使用蓝栎软件数据库配制向导"));
  lbl1->setText(U("该向导装指导您配制数据库过程"));
  img1 = new QLabel(PaintBox);
  img1->setObjectName(QStringLiteral("img1"));
  img1->setFixedSize(48, 48);
  img1->setPixmap(databasePicture());
  img1->setAttribute(Qt::WA_TranslucentBackground);
  bannerLayout()->addWidget(img1);

  // The page number n shows stack index n - 1, and ts4 is the third page.
  pgc1 = new QStackedWidget(this);  // a page control whose tabs are hidden
  pgc1->setObjectName(QStringLiteral("pgc1"));
  ts1 = buildWelcomePage();
  ts2 = buildConnectionPage();
  ts4 = buildFinishPage();
  pgc1->addWidget(ts1);
  pgc1->addWidget(ts2);
  pgc1->addWidget(ts4);
  bodyLayout()->addWidget(pgc1, 1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  bodyLayout()->addWidget(line);

  btnPre = new QPushButton(U("< 上一步"), this);
  btnPre->setObjectName(QStringLiteral("btnPre"));
  btnPre->setEnabled(false);
  btnNext = new QPushButton(U("下一步 >"), this);
  btnNext->setObjectName(QStringLiteral("btnNext"));
  btnNext->setDefault(true);
  btnclose = new QPushButton(U("关闭"), this);
  btnclose->setObjectName(QStringLiteral("btnclose"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnPre);
  buttons->addWidget(btnNext);
  buttons->addSpacing(12);
  buttons->addWidget(btnclose);
  bodyLayout()->addLayout(buttons);

  connect(btnNext, &QPushButton::clicked, this, &DatabaseSetupWizard::btnNextClick);
  connect(btnPre, &QPushButton::clicked, this, &DatabaseSetupWizard::btnPreClick);
  connect(btnclose, &QPushButton::clicked, this, &DatabaseSetupWizard::btncloseClick);
  connect(lbl10, &ClickableLabel::clicked, this, &DatabaseSetupWizard::lbl10Click);
  connect(btn4, &QPushButton::clicked, this, &DatabaseSetupWizard::btn4Click);
  connect(cboxEngine, &QComboBox::currentIndexChanged, this, &DatabaseSetupWizard::engineChanged);

  // Start on the engine of the settings in use, else the embedded database.
  const QString settingsPath = DbSettingsPath(ProgramFolder());
  // If the settings name an engine that is not in the list, setEngine leaves the first entry
  // selected. engineChanged is called directly because the list may already show the wanted
  // engine, in which case currentIndexChanged does not fire.
  setEngine(QFileInfo::exists(settingsPath) ? EngineFromName(ReadDbSettings(settingsPath).engine) : DbEngine::SQLite);
  engineChanged();

  // The width is at least 520, and the size is fixed from there.
  setFixedSize(sizeHint().expandedTo(QSize(520, 0)));
}

QWidget* DatabaseSetupWizard::buildWelcomePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts1"));
  lbl3 = new QLabel(U("建议您在开始前关闭全部Windows程序。\n启动数据库服务（PostgreSQL 或 SQL Server）。"), page);
  lbl3->setObjectName(QStringLiteral("lbl3"));
  lbl4 = new QLabel(U("单击下一步开始配制。"), page);
  lbl4->setObjectName(QStringLiteral("lbl4"));
  grp1 = new QGroupBox(U("原配置信息"), page);
  grp1->setObjectName(QStringLiteral("grp1"));
  mmoinfo = new QPlainTextEdit(grp1);
  mmoinfo->setObjectName(QStringLiteral("mmoinfo"));
  mmoinfo->setReadOnly(true);
  mmoinfo->setFixedHeight(100);
  (new QVBoxLayout(grp1))->addWidget(mmoinfo);
  // Stays hidden until FormShow finds a settings file to describe.
  grp1->setVisible(false);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lbl3);
  layout->addSpacing(8);
  layout->addWidget(lbl4);
  layout->addSpacing(8);
  layout->addWidget(grp1);
  layout->addStretch();
  return page;
}

QWidget* DatabaseSetupWizard::buildConnectionPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts2"));
  cboxEngine = new QComboBox(page);
  cboxEngine->setObjectName(QStringLiteral("cboxEngine"));
  // Each item carries its engine as an int, which selectedEngine reads back.
  for (const EngineTexts& t : kEngines) cboxEngine->addItem(U(t.choice), static_cast<int>(t.engine));

  cboxSer = new QComboBox(page);
  cboxSer->setObjectName(QStringLiteral("cboxSer"));
  cboxSer->setEditable(true);
  cboxSer->setEditText(kLocalHost);
  lbl10 = new ClickableLabel(U("获得局域网内可用的计算机"), page);
  lbl10->setObjectName(QStringLiteral("lbl10"));
  lbl10->setCursor(Qt::PointingHandCursor);
  QFont linkFont = lbl10->font();
  linkFont.setUnderline(true);
  lbl10->setFont(linkFont);
  QPalette linkColours = lbl10->palette();  // blue while enabled, greyed like any label when not
  for (const auto group : {QPalette::Active, QPalette::Inactive})
    linkColours.setColor(group, QPalette::WindowText, Qt::blue);
  lbl10->setPalette(linkColours);
  // The SQL Server defaults below are replaced by the current engine's defaults in engineChanged.
  edtdbname = new QLineEdit(QStringLiteral("vomark"), page);
  edtdbname->setObjectName(QStringLiteral("edtdbname"));
  lbl13 = new QLabel(U("(默认为vomark)"), page);
  lbl13->setObjectName(QStringLiteral("lbl13"));
  rbwin = new QRadioButton(U("Windows身份验证(&W)"), page);
  rbwin->setObjectName(QStringLiteral("rbwin"));
  rbsql = new QRadioButton(U("SQL Server 身份验证(Q)"), page);
  rbsql->setObjectName(QStringLiteral("rbsql"));
  rbsql->setChecked(true);
  edtname = new QLineEdit(QStringLiteral("sa"), page);
  edtname->setObjectName(QStringLiteral("edtname"));
  edtpass = new QLineEdit(page);
  edtpass->setObjectName(QStringLiteral("edtpass"));
  edtpass->setEchoMode(QLineEdit::Password);
  btn4 = new QPushButton(U("测试连接"), page);
  btn4->setObjectName(QStringLiteral("btn4"));

  auto* serverLabel = new QLabel(U("服务器IP地址:"), page);
  auto* loginWithLabel = new QLabel(U("连接使用："), page);
  auto* nameLabel = new QLabel(U("登录名(&L):"), page);
  nameLabel->setBuddy(edtname);
  auto* passLabel = new QLabel(U("密码(&P):"), page);
  passLabel->setBuddy(edtpass);

  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  int row = 0;
  grid->addWidget(new QLabel(U("数据库类型:"), page), row, 0);
  grid->addWidget(cboxEngine, row++, 1, 1, 2);
  grid->addWidget(serverLabel, row, 0);
  grid->addWidget(cboxSer, row++, 1, 1, 2);
  grid->addWidget(lbl10, row++, 1, 1, 2);
  grid->addWidget(new QLabel(U("数据库名"), page), row, 0);
  grid->addWidget(edtdbname, row, 1);
  grid->addWidget(lbl13, row++, 2);
  grid->addWidget(loginWithLabel, row, 0);
  grid->addWidget(rbwin, row++, 1, 1, 2);
  grid->addWidget(rbsql, row++, 1, 1, 2);
  grid->addWidget(nameLabel, row, 0);
  grid->addWidget(edtname, row++, 1);
  grid->addWidget(passLabel, row, 0);
  grid->addWidget(edtpass, row, 1);
  grid->addWidget(btn4, row++, 2);
  grid->setRowStretch(row, 1);

  // Only these controls depend on a server engine. The database name field and the test button
  // stay enabled for SQLite too.
  m_serverOnly = {serverLabel, cboxSer, lbl10, loginWithLabel, rbwin, rbsql, nameLabel, edtname, passLabel, edtpass};
  return page;
}

QWidget* DatabaseSetupWizard::buildFinishPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts4"));
  lbl9 = new QLabel(U("向导可以保存配置，这样每次启动自动按此向导内容进行链接。\n"
                      "如果要更改配置，可以点击主程序的\"文件\"|\"数据库配置向导\"\n"
                      "弹出此向导进行修改。"),
                    page);
  lbl9->setObjectName(QStringLiteral("lbl9"));
  chkNext = new QCheckBox(U("下次不再弹出配置向导"), page);
  chkNext->setObjectName(QStringLiteral("chkNext"));
  chkNext->setChecked(true);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lbl9);
  layout->addSpacing(16);
  layout->addWidget(chkNext);
  layout->addStretch();
  return page;
}

DbEngine DatabaseSetupWizard::selectedEngine() const { return static_cast<DbEngine>(cboxEngine->currentData().toInt()); }

void DatabaseSetupWizard::setEngine(DbEngine engine) {
  const int index = cboxEngine->findData(static_cast<int>(engine));
  if (index >= 0) cboxEngine->setCurrentIndex(index);
}

// The engine decides the texts of the login choices, which controls mean
// anything, and the defaults: a field still holding another engine's
// default takes this engine's.
void DatabaseSetupWizard::engineChanged() {
  const DbEngine engine = selectedEngine();
  const EngineTexts& t = textsFor(engine);
  const bool server = engine != DbEngine::SQLite;
  for (QWidget* w : m_serverOnly) w->setEnabled(server);
  if (server) {
    // For SQLite the radio captions are left as they were, since the buttons are disabled anyway.
    rbwin->setText(U(t.osLogin));
    rbsql->setText(U(t.passwordLogin));
  }
  lbl13->setText(QStringLiteral("(默认为%1)").arg(U(t.defaultDatabase)));

  // A text counts as a default if it equals any engine's non-empty default. For example, switching
  // from SQL Server to SQLite turns "vomark" into "Vomark.db", while a name the user typed stays.
  const auto isSomeDefault = [](const QString& text, const char* EngineTexts::*field) {
    for (const EngineTexts& e : kEngines)
      if (*(e.*field) && text == U(e.*field)) return true;
    return false;
  };
  if (isSomeDefault(edtdbname->text(), &EngineTexts::defaultDatabase)) edtdbname->setText(U(t.defaultDatabase));
  // SQLite has no default admin, so the login name is left alone when it is chosen.
  if (*t.defaultAdmin && isSomeDefault(edtname->text(), &EngineTexts::defaultAdmin))
    edtname->setText(U(t.defaultAdmin));
}

void DatabaseSetupWizard::showEvent(QShowEvent* event) {
  WizardForm::showEvent(event);
  if (m_shown) return;
  m_shown = true;
  // The wizard is centred on the primary screen once, on its first show.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FormShow();
}

void DatabaseSetupWizard::FormShow() {
  m_page = 1;
  ShowPage(m_page);
  grp1->setVisible(ShowSettings(mmoinfo));
}

void DatabaseSetupWizard::btnNextClick() {
  // The fields are checked on leaving the connection page, so the finish page is reached only with
  // text the settings file can hold.
  if (m_page == 2 && !fieldsCanBeSaved(this)) return;
  ++m_page;
  ShowPage(m_page);
}

void DatabaseSetupWizard::btnPreClick() {
  --m_page;
  ShowPage(m_page);
}

void DatabaseSetupWizard::ShowPage(int n) {
  pgc1->setCurrentIndex(n - 1);
  if (n == 1)
    btnPre->setEnabled(false);
  else if (n == 2)
    btnPre->setEnabled(true);
  else if (n == 3) {
    btnPre->hide();
    btnNext->hide();
    btnclose->setText(U("完成"));
  }
}

void DatabaseSetupWizard::btncloseClick() {
  if (btnclose->text() == U("完成")) {
    if (SaveSettings())
      ShowMessageBox(U("数据库配置后，需要重新启动程序才能生效。"), U("提示"), QMessageBox::Information,
                     QMessageBox::Ok, this);
  }
  // The window closes whether or not the save worked. Closing from the first two pages saves
  // nothing.
  close();
}

bool DatabaseSetupWizard::ShowSettings(QPlainTextEdit* memo) {
  const QString path = DbSettingsPath(ProgramFolder());
  // Returns false when there is no settings file, so FormShow keeps the group hidden.
  if (!QFileInfo::exists(path)) return false;
  const DbSettingsFile s = ReadDbSettings(path);
  const DbEngine engine = EngineFromName(s.engine);
  const EngineTexts& t = textsFor(engine);
  memo->clear();
  if (engine == DbEngine::SQLite) {
    memo->appendPlainText(QStringLiteral("%1: %2").arg(U(t.name), s.dbName));
    return true;
  }
  memo->appendPlainText(QStringLiteral("%1: %2").arg(U(t.name), s.serverName));
  memo->appendPlainText(QStringLiteral("数据库名: %1").arg(s.dbName));
  // "True" means the operating-system login. Any other value shows the engine's own login, but the
  // login name is listed only for "False".
  memo->appendPlainText(QStringLiteral("连接方式: %1")
                            .arg(s.loginType == QLatin1String("True") ? U(t.osLoginMemo) : U(t.passwordLoginMemo)));
  if (s.loginType == QLatin1String("False")) memo->appendPlainText(QStringLiteral("登陆名: %1").arg(s.userId));
  return true;
}

bool DatabaseSetupWizard::SaveSettings() {
  if (!fieldsCanBeSaved(this)) return false;
  const QString folder = ProgramFolder();
  DbSettingsFile s;
  s.engine = EngineName(selectedEngine());
  s.serverName = cboxSer->currentText();
  s.dbName = edtdbname->text();
  s.userId = edtname->text();
  s.password = EncodePassword(edtpass->text());
  s.loginType = rbwin->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  s.notView = chkNext->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  QString error;
  if (!WriteDbSettings(DbSettingsPath(folder), s, &error)) {
    ShowMessageBox(QStringLiteral("数据库配置文件保存失败：%1").arg(error), U("错误"), QMessageBox::Critical,
                   QMessageBox::Ok, this);
    return false;
  }
  // A server is remembered only after the settings were written, and never for SQLite.
  if (selectedEngine() != DbEngine::SQLite) RememberServer(folder, s.serverName);
  return true;
}

void DatabaseSetupWizard::lbl10Click() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cboxSer->clear();
  cboxSer->addItems(ServerChoices(ProgramFolder()));
  // The list is replaced by the remembered choices, and the edit text becomes the first of them.
  if (cboxSer->count() > 0) cboxSer->setCurrentIndex(0);
  QApplication::restoreOverrideCursor();
}

void DatabaseSetupWizard::btn4Click() {
  const DbEngine engine = selectedEngine();
  const EngineTexts& t = textsFor(engine);
  const QString title = U("信息提示");
  if (!fieldsCanBeSaved(this)) return;
  // Server engines need an administrator name before a test. SQLite does not.
  if (engine != DbEngine::SQLite && edtname->text().trimmed().isEmpty()) {
    ShowMessageBox(QStringLiteral("输入您选中的%1服务器的数据库管理员名称，默认为%2").arg(U(t.name), U(t.defaultAdmin)),
                   title, QMessageBox::Information, QMessageBox::Ok, this);
    return;
  }

  DbSettingsFile file;
  file.engine = EngineName(engine);
  file.serverName = cboxSer->currentText();
  file.dbName = edtdbname->text();
  file.userId = edtname->text();
  file.password = EncodePassword(edtpass->text().trimmed());
  file.loginType = rbwin->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  ConnectionSettings target = ToConnectionSettings(file, ProgramFolder());
  // A test must not wait for ever on an unreachable server.
  if (target.connectTimeoutSeconds <= 0) target.connectTimeoutSeconds = 15;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The maintenance database is "master" for SQL Server and empty for the other engines.
  const ConnectionProbe probe = ProbeConnection(target, U(t.maintenanceDatabase));
  QApplication::restoreOverrideCursor();

  // The results are checked in order: a refusal text, then an unreachable server, then whether the
  // named database exists.
  if (!probe.refused.isEmpty())
    ShowMessageBox(probe.refused, U("提示"), QMessageBox::Warning, QMessageBox::Ok, this);
  else if (!probe.serverReached)
    ShowMessageBox(U("测试连接失败,请重新测试或选用其他的服务器"), title, QMessageBox::Information, QMessageBox::Ok,
                   this);
  else if (probe.databaseExists)
    ShowMessageBox(U("测试连接成功,数据库名存在"), title, QMessageBox::Information, QMessageBox::Ok, this);
  else
    ShowMessageBox(U("测试连接成功,数据库名不存在"), U("提示"), QMessageBox::Warning, QMessageBox::Ok, this);
}

void ShowConnectionWizard(QWidget* owner) {
  // The wizard frees itself when closed; the guard covers a close that has
  // not been processed yet.
  QPointer<DatabaseSetupWizard> wizard = new DatabaseSetupWizard(owner);
  Fdbset = wizard;
  wizard->exec();
  delete wizard.data();
  Fdbset = nullptr;
}

void RegisterConnectionWizard() {
  // Installs the opener used elsewhere. It runs the wizard with no owner window.
  OpenConnectionWizard = [] { ShowConnectionWizard(nullptr); };
}

}  // namespace vm
