#pragma once
// Config.ini in the program folder: the options record and the main
// window's layout and view keys. Read once when the main window first shows
// and written back when it closes. The file goes through IniFile, so keys
// kept by other windows ([FPath], the reminder window's) and sections this
// program does not know keep their bytes across a save.

#include "core/app/ProgramOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

class IniFile;

// Page styles of the editor and tab bar ([View] PageStyle).
enum PageStyleCode { PageStyleUltraFlat = 6, PageStyleOffice11 = 8, PageStyleSlanted = 9, PageStyleOneNote = 10 };
// Tool-bar themes ([View] Skin); 10 is no skin.
enum SkinCode { SkinNone = 10 };

// Layout and view keys, read and written only by the main window.
struct MainWindowSettings {
  bool Maximized = false;  // [Path] WindowState "wsMaximized"
  int Top = 10;
  int Left = 10;
  int Height = 554;  // client size, applied only to a normal window
  int Width = 792;

  bool ToolEnable = true;     // [ToolBar]
  bool StateEnable = true;    // [StateBar]
  bool FindEnable = true;     // [FindBar]
  bool FindPosition = false;  // [FindBar], written only: search window docked at the top
  bool TreeEnable = true;     // [TreeBar]
  bool GridEnable = true;     // [GridBar]
  bool GridPosition = true;   // [GridBar]
  bool DisplayEnable = true;  // [DisplayBar]
  bool FilterEnable = true;   // [FilterBar]
  bool ToolCaption = true;    // [ToolCaption] Enable
  bool CalendarBar = false;   // [CalendarBar] Enable
  bool FloatForm = true;      // [FloatForm] Enable

  // Read as a known code (anything else as the default); not written when
  // unset, as when no menu item of the group is ticked.
  std::optional<int> PageStyle = PageStyleUltraFlat;
  std::optional<int> Skin = 1;

  bool TabNormal = true, TabPerson = true, TabCo = true, TabInput = true, TabCard = true, TabDetail = true,
       TabContact = true, TabAttachment = true;
  int ImagePosition = 168;
  bool ImageDisplay = true;
  int TreeWidth = 160;  // as stored; see EffectiveTreeWidth
  int DefaultViewPage = 0;
  bool First = true;    // [View] First, written only by the first-run step
  int iCalHeigh = 136;  // [Others]

  QString Edit1 = QStringLiteral("MobileTel");  // [Custom]
  QString Edit2 = QStringLiteral("MobileTel2");
  QString Edit3 = QStringLiteral("COTel");
  QString Edit4 = QStringLiteral("COFax");
  QString CardModel = QStringLiteral("Com");          // [Card] Model
  QString CardStyle = QStringLiteral("default.ini");  // [CardStyle] Style
  QString SortTerms = QStringLiteral("ClientSName");  // [Line] Rank
  int FindView = 0;                                   // [FindView] Code
  bool FindAtOnce = false;                            // [Find] AtOnce
  bool EditState = true;                              // [EditState] Enable

  QStringList BakFiles;  // [DBfiles] bakfile1.., BakNumber entries
};

QString ConfigFilePath(const QString& programFolder);

// Reads every key with its default. A BakNumber above 10 reads as 1, a page
// style or skin that is not a known code as the default look (6, 10), and a
// RemindPageIndex or BackupOption out of its range as 0.
void ReadConfig(const IniFile& ini, const QString& programFolder, MainWindowSettings* layout,
                ProgramOptionsRecord* options);
// Writes every key of both, in the order the main window always has. A
// value the file cannot hold unchanged (a character GBK lacks) is not
// written, its key keeps what it had; false with the first such *error.
bool WriteConfig(IniFile& ini, const MainWindowSettings& layout, const ProgramOptionsRecord& options,
                 QString* error = nullptr);

// The file in one go: a missing file gives the defaults; the save creates it.
// A save that fails (a full disk) leaves the file as it was; one with a
// value GBK cannot hold stores the rest. Both return false with *error.
void LoadConfigFile(const QString& fileName, const QString& programFolder, MainWindowSettings* layout,
                    ProgramOptionsRecord* options);
bool SaveConfigFile(const QString& fileName, const MainWindowSettings& layout, const ProgramOptionsRecord& options,
                    QString* error = nullptr);

// Known codes and their names ("UltraFlat", "Office11Adaptive", ...).
int NormalizePageStyle(int code);
QString PageStyleName(int code);
int NormalizeSkin(int code);
QString SkinName(int code);

// The tree panel keeps its stored width unless the window is narrower.
int EffectiveTreeWidth(int storedWidth, int windowWidth);

// The maker's web site (ending in "/").
extern const QString MakerWebSite;
// The maker's service mail address.
extern const QString MakerMailAddress;

// [View] UsagePage: the full http(s) address of the usage page opened once
// at the first run (the maker's "products/vomarkcrm/count.html"). Empty by
// default, and then no page is opened; nor is one for an address that is not
// http(s) or names a host reserved for examples and tests (example.org,
// *.test, ...): such an address is a placeholder.
extern const QString UsagePageKey;
bool IsPlaceholderAddress(const QString& url);
// The usage page to open, or an empty text when none is set.
QString UsagePageAddress(const IniFile& ini);

// First run: with [View] First on, a usage page set and an Internet
// connection, opens the page and writes First = 0. True when it opened it.
bool RunFirstRunStep(IniFile& ini);

}  // namespace vm
