#include "querytool/zipcode.h"

#include "platform/files/AppPaths.h"
#include "platform/ui/MessageBox.h"
#include "querytool/ZipcodeShapes.h"
#include "querytool/areacode/CodeTable.h"
#include "querytool/areacode/MobileBlocks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

namespace vm {

namespace {

const QColor kPanelColour(239, 244, 248);
const QColor kShapeFill(217, 232, 240);
const QColor kShapeOutline(174, 206, 223);

QFont formFont(int pixelSize, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QLabel* makeLabel(const QString& text, QWidget* parent, const QString& name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

}  // namespace

TfrmZipcode::TfrmZipcode(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmZipcode"));
  buildComponents();
  FormCreate();
}

TfrmZipcode::~TfrmZipcode() = default;

void TfrmZipcode::buildComponents() {
  setWindowTitle(QStringLiteral("远川查询工具 V1.41"));
  setFont(formFont(12));
  setFixedSize(479, 412);

  Panel1 = new BevelPanel(kPanelColour, this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 479, 60);

  Image1 = makeLabel(QString(), Panel1, QStringLiteral("Image1"));
  Image1->setPixmap(ZipcodeEmblem());
  Image1->setGeometry(10, 14, 32, 32);

  Label9 = makeLabel(QStringLiteral("邮编查询  手机查询"), Panel1, QStringLiteral("Label9"));
  Label9->setFont(formFont(13, true));
  setTextColour(Label9, Qt::blue);
  Label9->setGeometry(50, 5, 160, 17);

  Label1 =
      makeLabel(QStringLiteral("全国各地邮编区号查询...\n全国手机号归属地查询..."), Panel1, QStringLiteral("Label1"));
  setTextColour(Label1, Qt::gray);
  Label1->setGeometry(50, 22, 160, 36);

  Shape1 = new RoundedShape(kShapeFill, kShapeOutline, Panel1);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setGeometry(214, 12, 258, 36);

  Label2 = makeLabel(QStringLiteral("模糊条件："), Panel1, QStringLiteral("Label2"));
  Label2->setGeometry(222, 22, 62, 16);

  edtFind = new QLineEdit(Panel1);
  edtFind->setObjectName(QStringLiteral("edtFind"));
  edtFind->setGeometry(284, 20, 106, 20);
  edtFind->setToolTip(
      QStringLiteral("查询的条件，如查0595是某地方的区号，输入0595\n"
                     "查手机号码归属地直接输入手机号码，如13905951234"));
  edtFind->installEventFilter(this);  // edtFindKeyPress

  btnFind = new QToolButton(Panel1);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->setText(QStringLiteral("查找(&F)"));
  btnFind->setIcon(QIcon(FindButtonGlyph()));
  btnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnFind->setAutoRaise(true);  // flat speed button
  btnFind->setIconSize(QSize(14, 14));
  btnFind->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  btnFind->setFocusPolicy(Qt::NoFocus);
  btnFind->setToolTip(QStringLiteral("开始查询"));
  btnFind->setGeometry(394, 19, 70, 22);
  connect(btnFind, &QToolButton::clicked, this, &TfrmZipcode::btnFindClick);

  Panel3 = new BevelPanel(kPanelColour, this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setGeometry(0, 60, 479, 352);

  Qry = new CodeTableModel(this);
  DBGrid1 = new QTableView(Panel3);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(Panel3->contentsRect());
  DBGrid1->setModel(Qry);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setWordWrap(false);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->verticalHeader()->setDefaultSectionSize(18);
  DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  DBGrid1->horizontalHeader()->setHighlightSections(false);
  for (int column = 0; column < Qry->columnCount(); ++column)
    DBGrid1->setColumnWidth(column, CodeTableModel::columnWidth(column));
  DBGrid1->setFocusPolicy(Qt::ClickFocus);

  PanelMob = new QWidget(Panel3);
  PanelMob->setObjectName(QStringLiteral("PanelMob"));
  PanelMob->setGeometry((479 - 273) / 2, (352 - 117) / 2, 273, 117);
  Shape2 = new RoundedShape(kShapeFill, kShapeOutline, PanelMob);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->setGeometry(0, 0, 273, 117);
  MobCityEdit = makeLabel(QStringLiteral("城  市:"), PanelMob, QStringLiteral("MobCityEdit"));
  MobCityEdit->setFont(formFont(13));
  MobCityEdit->setGeometry(24, 30, 232, 20);
  MobClassEdit = makeLabel(QStringLiteral("卡  型:"), PanelMob, QStringLiteral("MobClassEdit"));
  MobClassEdit->setFont(formFont(13));
  MobClassEdit->setGeometry(24, 66, 232, 20);
  PanelMob->hide();

  setTabOrder(edtFind, DBGrid1);
  edtFind->setFocus();
}

// Both side files are looked for; each missing one is reported, and the
// program ends once the window is made.
void TfrmZipcode::FormCreate() {
  const QString folder = ProgramFolder();
  m_password = SideFilePassword(folder);
  const struct {
    SideFileKind kind;
    std::unique_ptr<SideFile>* file;
  } files[] = {{SideFileKind::City, &m_cityFile}, {SideFileKind::Mobile, &m_mobFile}};
  for (const auto& entry : files) {
    const QString path = SideFilePath(entry.kind, folder);
    if (SideFileExists(entry.kind, folder)) {
      *entry.file = std::make_unique<SideFile>(path);  // opened by the first search that needs it
      continue;
    }
    ShowMessageBox(QStringLiteral("数据库文件没找到！"), QStringLiteral("警告"), QMessageBox::Warning, QMessageBox::Ok,
                   this);
    m_endRequested = true;
    close();
  }
}

bool TfrmZipcode::eventFilter(QObject* watched, QEvent* event) {
  // edtFindKeyPress: Enter runs the search instead of beeping.
  if (watched == edtFind && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      btnFind->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmZipcode::btnFindClick() {
  const QString typed = edtFind->text();
  const QString trimmed = typed.trimmed();
  try {
    if (trimmed.isEmpty()) {
      listEverything();
    } else if (trimmed.size() >= 7 && typed.startsWith(u'1')) {
      lookupMobile(trimmed);
    } else {
      fuzzySearch(typed);
    }
  } catch (const DbError& error) {
    showDatabaseError(error);
  }
}

void TfrmZipcode::listEverything() {
  showGrid();
  Qry->clear();
  Qry->setRows(ListAllCodes(openedFile(m_cityFile)));
}

void TfrmZipcode::lookupMobile(const QString& trimmed) {
  Qry->clear();
  DBGrid1->hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // the grid goes at once
  PanelMob->show();
  const std::optional<MobileBlock> block = FindMobileBlock(openedFile(m_mobFile), trimmed.left(7));
  MobCityEdit->clear();
  MobClassEdit->clear();
  if (!block) {
    MobCityEdit->setText(QStringLiteral("无此记录"));
    return;
  }
  MobCityEdit->setText(QStringLiteral("城 市 : ") + block->area);
  MobClassEdit->setText(QStringLiteral("卡 型 : ") + block->type);
}

// The text is searched as typed (not trimmed), bound as a parameter.
void TfrmZipcode::fuzzySearch(const QString& typed) {
  showGrid();
  Qry->clear();
  const QList<CodeRow> rows = FuzzyFindCodes(openedFile(m_cityFile), typed);
  Qry->setRows(rows);
  if (!rows.isEmpty()) return;
  ShowMessageBox(QStringLiteral("找不到符合 ") + typed + QStringLiteral(" 的记录!"), QStringLiteral("错误"),
                 QMessageBox::Critical, QMessageBox::Ok, this);
  edtFind->setFocus();
}

void TfrmZipcode::showGrid() {
  DBGrid1->show();
  PanelMob->hide();
}

SideFile& TfrmZipcode::openedFile(std::unique_ptr<SideFile>& file) {
  if (!file) throw DbError(QStringLiteral("数据库文件没找到！"), QString());
  if (!file->isOpen()) file->open(m_password);
  return *file;
}

void TfrmZipcode::showDatabaseError(const DbError& error) {
  ShowMessageBox(error.message(), QString::fromUtf16(kApplicationTitle), QMessageBox::Critical, QMessageBox::Ok, this);
}

// FormCloseQuery: the queries are closed; the window may always close.
void TfrmZipcode::closeEvent(QCloseEvent* event) {
  Qry->clear();
  if (m_cityFile) m_cityFile->close();
  if (m_mobFile) m_mobFile->close();
  event->accept();
}

void TfrmZipcode::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_centred) return;
  m_centred = true;
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace vm
