#include "core/app/ConfigFile.h"

#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/SystemHelpers.h"

#include <QUrl>

namespace vm {

const QString UsagePageKey = QStringLiteral("UsagePage");
const QString MakerWebSite = QStringLiteral("https://vomarkcrm.example.org/");
const QString MakerMailAddress = QStringLiteral("service@vomarkcrm.example.org");

namespace {

const QString kOthers = QStringLiteral("Others");
const QString kView = QStringLiteral("View");
const QString kDBAct = QStringLiteral("DBAct");
const QString kPath = QStringLiteral("Path");
const QString kMaximized = QStringLiteral("wsMaximized");
constexpr int kMaxBakFiles = 10;

struct TabKey {
  const char* key;
  bool MainWindowSettings::*field;
};
constexpr TabKey kTabKeys[] = {
    {"TabNormal", &MainWindowSettings::TabNormal},   {"TabPerson", &MainWindowSettings::TabPerson},
    {"TabCo", &MainWindowSettings::TabCo},           {"TabInput", &MainWindowSettings::TabInput},
    {"TabCard", &MainWindowSettings::TabCard},       {"TabDetail", &MainWindowSettings::TabDetail},
    {"TabContact", &MainWindowSettings::TabContact}, {"TabAttachment", &MainWindowSettings::TabAttachment},
};

// A bool, int or string option of [Others], in the order the main window
// reads and writes them.
struct OthersKey {
  const char* key;
  bool ProgramOptionsRecord::*flag = nullptr;
  int ProgramOptionsRecord::*number = nullptr;
  QString ProgramOptionsRecord::*text = nullptr;
};
using R = ProgramOptionsRecord;
const OthersKey kOthersKeys[] = {
    {"IsStartLoad", &R::IsStartLoad},
    {"IsViewSplash", &R::IsViewSplash},
    {"IsShowMinIcon", &R::IsShowMinIcon},
    {"IsMinIcon", &R::IsMinIcon},
    {"MinIconType", nullptr, &R::MinIconType},
    {"IsShowMsgMob", &R::IsShowMsgMob},
    {"IsShowMsgSort", &R::IsShowMsgSort},
    {"cnBirthdayRemind", &R::cnBirthdayRemind},
    {"IsSortSeach", &R::IsSortSeach},
    {"IsViewSysNode", &R::IsViewSysNode},
    {"MainCaption", nullptr, nullptr, &R::MainCaption},
    {"DlgAutoCloseTime", nullptr, &R::PromptSeconds},
    {"RemindPageIndex", nullptr, &R::RemindPageIndex},
    {"RemindViewCnday", &R::RemindViewCnday},
    {"IsWav", &R::IsWav},
    {"IsRemind", &R::IsRemind},
    {"IsVMessage", &R::IsVMessage},
    {"IsCheckUpdate", &R::IsCheckUpdate},
    {"CheckSameNumber", &R::CheckSameNumber},
    {"CheckMobileValid", &R::CheckMobileValid},
    {"PMinute", nullptr, &R::PMinute},
    {"IsShowLogin", &R::IsShowLogin},
    {"WavPath", nullptr, nullptr, &R::WavPath},
    {"AutoIDFormat", nullptr, nullptr, &R::AutoIDFormat},
    {"AutoIDCount", nullptr, &R::AutoIDCount},
    {"isConColor", &R::isConColor},
    {"UDiskSave", &R::UDiskSave},
};

QString bakFileKey(int n) { return QStringLiteral("bakfile") + QString::number(n); }

// A value that cannot be stored (GBK has no such character) keeps what the
// file had; the other keys are still written and the first failure is kept.
struct KeyWriter {
  IniFile& ini;
  QString firstError;
  void check(bool ok) {
    if (!ok && firstError.isEmpty()) firstError = ini.errorString();
  }
  void text(const QString& section, const QString& key, const QString& value) {
    check(ini.writeString(section, key, value));
  }
  void number(const QString& section, const QString& key, int value) { check(ini.writeInteger(section, key, value)); }
  void flag(const QString& section, const QString& key, bool value) { check(ini.writeBool(section, key, value)); }
};

int inRangeOr(int value, int low, int high, int fallback) { return value < low || value > high ? fallback : value; }

}  // namespace

QString ConfigFilePath(const QString& programFolder) { return JoinPath(programFolder, QStringLiteral("Config.ini")); }

int NormalizePageStyle(int code) {
  switch (code) {
    case PageStyleOffice11:
    case PageStyleSlanted:
    case PageStyleOneNote:
      return code;
    default:
      return PageStyleUltraFlat;
  }
}

QString PageStyleName(int code) {
  switch (NormalizePageStyle(code)) {
    case PageStyleOffice11:
      return QStringLiteral("Office11");
    case PageStyleSlanted:
      return QStringLiteral("Slanted");
    case PageStyleOneNote:
      return QStringLiteral("OneNote");
    default:
      return QStringLiteral("UltraFlat");
  }
}

int NormalizeSkin(int code) { return code >= 0 && code <= 6 ? code : SkinNone; }

QString SkinName(int code) {
  static const char* const names[] = {"OfficeXP", "Office11Adaptive", "Nexos3", "Dream",
                                      "SentimoX", "Aluminum",         "Tristan"};
  const int skin = NormalizeSkin(code);
  return skin == SkinNone ? QStringLiteral("Default") : QString::fromLatin1(names[skin]);
}

int EffectiveTreeWidth(int storedWidth, int windowWidth) { return windowWidth < storedWidth ? 160 : storedWidth; }

void ReadConfig(const IniFile& ini, const QString& programFolder, MainWindowSettings* layout,
                ProgramOptionsRecord* options) {
  MainWindowSettings l;
  ProgramOptionsRecord o;
  o.BakPath = JoinPath(programFolder, QStringLiteral("DatBak"));

  l.Maximized = ini.readString(kPath, QStringLiteral("WindowState"), QStringLiteral("wsNormal")) == kMaximized;
  l.Top = ini.readInteger(kPath, QStringLiteral("Top"), l.Top);
  l.Left = ini.readInteger(kPath, QStringLiteral("Left"), l.Left);
  l.Height = ini.readInteger(kPath, QStringLiteral("Height"), l.Height);
  l.Width = ini.readInteger(kPath, QStringLiteral("Width"), l.Width);

  l.ToolEnable = ini.readBool(QStringLiteral("ToolBar"), QStringLiteral("ToolEnable"), true);
  l.StateEnable = ini.readBool(QStringLiteral("StateBar"), QStringLiteral("StateEnable"), true);
  l.FindEnable = ini.readBool(QStringLiteral("FindBar"), QStringLiteral("FindEnable"), true);
  l.FindPosition = ini.readBool(QStringLiteral("FindBar"), QStringLiteral("FindPosition"), false);
  l.TreeEnable = ini.readBool(QStringLiteral("TreeBar"), QStringLiteral("TreeEnable"), true);
  l.GridEnable = ini.readBool(QStringLiteral("GridBar"), QStringLiteral("GridEnable"), true);
  l.DisplayEnable = ini.readBool(QStringLiteral("DisplayBar"), QStringLiteral("DisplayEnable"), true);
  l.FilterEnable = ini.readBool(QStringLiteral("FilterBar"), QStringLiteral("FilterEnable"), true);
  l.ToolCaption = ini.readBool(QStringLiteral("ToolCaption"), QStringLiteral("Enable"), true);
  l.CalendarBar = ini.readBool(QStringLiteral("CalendarBar"), QStringLiteral("Enable"), false);
  l.FloatForm = ini.readBool(QStringLiteral("FloatForm"), QStringLiteral("Enable"), true);
  l.GridPosition = ini.readBool(QStringLiteral("GridBar"), QStringLiteral("GridPosition"), true);

  l.PageStyle = NormalizePageStyle(ini.readInteger(kView, QStringLiteral("PageStyle"), PageStyleUltraFlat));
  l.Skin = NormalizeSkin(ini.readInteger(kView, QStringLiteral("Skin"), 1));
  for (const TabKey& tab : kTabKeys) l.*tab.field = ini.readBool(kView, QString::fromLatin1(tab.key), true);

  l.Edit1 = ini.readString(QStringLiteral("Custom"), QStringLiteral("Edit1"), l.Edit1);
  l.Edit2 = ini.readString(QStringLiteral("Custom"), QStringLiteral("Edit2"), l.Edit2);
  l.Edit3 = ini.readString(QStringLiteral("Custom"), QStringLiteral("Edit3"), l.Edit3);
  l.Edit4 = ini.readString(QStringLiteral("Custom"), QStringLiteral("Edit4"), l.Edit4);
  l.CardModel = ini.readString(QStringLiteral("Card"), QStringLiteral("Model"), l.CardModel);
  l.SortTerms = ini.readString(QStringLiteral("Line"), QStringLiteral("Rank"), l.SortTerms);

  l.ImagePosition = ini.readInteger(kView, QStringLiteral("ImagePosition"), l.ImagePosition);
  l.TreeWidth = ini.readInteger(kView, QStringLiteral("TreeWidth"), l.TreeWidth);
  l.FindView = ini.readInteger(QStringLiteral("FindView"), QStringLiteral("Code"), l.FindView);
  l.DefaultViewPage = ini.readInteger(kView, QStringLiteral("DefaultViewPage"), l.DefaultViewPage);
  l.CardStyle = ini.readString(QStringLiteral("CardStyle"), QStringLiteral("Style"), l.CardStyle);
  l.FindAtOnce = ini.readBool(QStringLiteral("Find"), QStringLiteral("AtOnce"), l.FindAtOnce);
  l.ImageDisplay = ini.readBool(kView, QStringLiteral("ImageDisplay"), l.ImageDisplay);
  l.EditState = ini.readBool(QStringLiteral("EditState"), QStringLiteral("Enable"), l.EditState);
  l.First = ini.readBool(kView, QStringLiteral("First"), l.First);
  l.iCalHeigh = ini.readInteger(kOthers, QStringLiteral("iCalHeigh"), l.iCalHeigh);

  o.Compact = ini.readBool(kDBAct, QStringLiteral("Compact"), o.Compact);
  o.BackupOption = inRangeOr(ini.readInteger(kDBAct, QStringLiteral("Option"), o.BackupOption), 0, 2, 0);
  o.BakPath = ini.readString(kDBAct, QStringLiteral("BakPath"), o.BakPath);
  o.BakNumber = ini.readInteger(kDBAct, QStringLiteral("BakNumber"), o.BakNumber);
  if (o.BakNumber > kMaxBakFiles) o.BakNumber = 1;
  for (int n = 1; n <= o.BakNumber; ++n) l.BakFiles.append(ini.readString(QStringLiteral("DBfiles"), bakFileKey(n)));

  o.BirthdayRemindDays = ini.readInteger(QStringLiteral("Remind"), QStringLiteral("Birthday"), o.BirthdayRemindDays);
  for (const OthersKey& k : kOthersKeys) {
    const QString key = QString::fromLatin1(k.key);
    if (k.flag)
      o.*k.flag = ini.readBool(kOthers, key, o.*k.flag);
    else if (k.number)
      o.*k.number = ini.readInteger(kOthers, key, o.*k.number);
    else
      o.*k.text = ini.readString(kOthers, key, o.*k.text);
  }
  o.RemindPageIndex = inRangeOr(o.RemindPageIndex, 0, 4, 0);
  o.PromptSeconds = qBound(0, o.PromptSeconds, kMaxPromptSeconds);
  o.MainCaption.truncate(kMaxMainCaptionLength);

  if (layout) *layout = l;
  if (options) *options = o;
}

bool WriteConfig(IniFile& ini, const MainWindowSettings& l, const ProgramOptionsRecord& o, QString* error) {
  KeyWriter w{ini, {}};
  w.text(QStringLiteral("Custom"), QStringLiteral("Edit1"), l.Edit1);
  w.text(QStringLiteral("Custom"), QStringLiteral("Edit2"), l.Edit2);
  w.text(QStringLiteral("Custom"), QStringLiteral("Edit3"), l.Edit3);
  w.text(QStringLiteral("Custom"), QStringLiteral("Edit4"), l.Edit4);

  w.flag(kDBAct, QStringLiteral("Compact"), o.Compact);
  w.number(kDBAct, QStringLiteral("Option"), o.BackupOption);
  w.text(kDBAct, QStringLiteral("BakPath"), o.BakPath);
  w.number(kDBAct, QStringLiteral("BakNumber"), o.BakNumber);
  for (int n = 1; n <= qMin(o.BakNumber, kMaxBakFiles); ++n)
    w.text(QStringLiteral("DBfiles"), bakFileKey(n), l.BakFiles.value(n - 1));

  w.number(QStringLiteral("Remind"), QStringLiteral("Birthday"), o.BirthdayRemindDays);

  w.text(kPath, QStringLiteral("WindowState"), l.Maximized ? kMaximized : QStringLiteral("wsNormal"));
  w.number(kPath, QStringLiteral("Top"), l.Top);
  w.number(kPath, QStringLiteral("Left"), l.Left);
  w.number(kPath, QStringLiteral("Height"), l.Height);
  w.number(kPath, QStringLiteral("Width"), l.Width);

  w.flag(QStringLiteral("ToolBar"), QStringLiteral("ToolEnable"), l.ToolEnable);
  w.flag(QStringLiteral("StateBar"), QStringLiteral("StateEnable"), l.StateEnable);
  w.flag(QStringLiteral("FindBar"), QStringLiteral("FindEnable"), l.FindEnable);
  w.flag(QStringLiteral("TreeBar"), QStringLiteral("TreeEnable"), l.TreeEnable);
  w.flag(QStringLiteral("GridBar"), QStringLiteral("GridEnable"), l.GridEnable);
  w.flag(QStringLiteral("DisplayBar"), QStringLiteral("DisplayEnable"), l.DisplayEnable);
  w.flag(QStringLiteral("FilterBar"), QStringLiteral("FilterEnable"), l.FilterEnable);
  w.flag(QStringLiteral("ToolCaption"), QStringLiteral("Enable"), l.ToolCaption);
  w.flag(QStringLiteral("CalendarBar"), QStringLiteral("Enable"), l.CalendarBar);
  w.flag(QStringLiteral("FloatForm"), QStringLiteral("Enable"), l.FloatForm);
  w.flag(QStringLiteral("FindBar"), QStringLiteral("FindPosition"), l.FindPosition);
  w.flag(QStringLiteral("GridBar"), QStringLiteral("GridPosition"), l.GridPosition);

  if (l.Skin) w.number(kView, QStringLiteral("Skin"), NormalizeSkin(*l.Skin));
  if (l.PageStyle) w.number(kView, QStringLiteral("PageStyle"), NormalizePageStyle(*l.PageStyle));
  for (const TabKey& tab : kTabKeys) w.flag(kView, QString::fromLatin1(tab.key), l.*tab.field);

  w.text(QStringLiteral("Card"), QStringLiteral("Model"), l.CardModel);
  w.text(QStringLiteral("Line"), QStringLiteral("Rank"), l.SortTerms);
  w.number(QStringLiteral("FindView"), QStringLiteral("Code"), l.FindView);
  w.number(kView, QStringLiteral("DefaultViewPage"), l.DefaultViewPage);
  w.flag(QStringLiteral("Find"), QStringLiteral("AtOnce"), l.FindAtOnce);
  w.text(QStringLiteral("CardStyle"), QStringLiteral("Style"), l.CardStyle);
  w.flag(kView, QStringLiteral("ImageDisplay"), l.ImageDisplay);
  w.number(kView, QStringLiteral("ImagePosition"), l.ImagePosition);
  w.number(kView, QStringLiteral("TreeWidth"), l.TreeWidth);
  w.flag(QStringLiteral("EditState"), QStringLiteral("Enable"), l.EditState);

  for (const OthersKey& k : kOthersKeys) {
    const QString key = QString::fromLatin1(k.key);
    if (k.flag)
      w.flag(kOthers, key, o.*k.flag);
    else if (k.number)
      w.number(kOthers, key, o.*k.number);
    else
      w.text(kOthers, key, o.*k.text);
  }
  w.number(kOthers, QStringLiteral("iCalHeigh"), l.iCalHeigh);
  if (!w.firstError.isEmpty() && error) *error = w.firstError;
  return w.firstError.isEmpty();
}

void LoadConfigFile(const QString& fileName, const QString& programFolder, MainWindowSettings* layout,
                    ProgramOptionsRecord* options) {
  const IniFile ini(fileName);
  ReadConfig(ini, programFolder, layout, options);
}

bool SaveConfigFile(const QString& fileName, const MainWindowSettings& layout, const ProgramOptionsRecord& options,
                    QString* error) {
  IniFile ini(fileName);
  ini.setWriteThrough(false);  // one rewrite of the file, not one per key
  QString refused;
  const bool written = WriteConfig(ini, layout, options, &refused);
  const bool saved = ini.updateFile();
  if (error && !saved)
    *error = ini.errorString();
  else if (error && !written)
    *error = refused;
  return written && saved;
}

bool IsPlaceholderAddress(const QString& url) {
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
    return true;
  const QString host = address.host().toLower();
  if (host.isEmpty()) return true;
  // Names reserved for examples and tests never reach a real site.
  for (const char* domain : {"example.com", "example.net", "example.org"}) {
    const QString d = QString::fromLatin1(domain);
    if (host == d || host.endsWith(QLatin1Char('.') + d)) return true;
  }
  for (const char* tld : {".example", ".invalid", ".test", ".localhost"}) {
    const QString t = QString::fromLatin1(tld);
    if (host.endsWith(t) || host == t.mid(1)) return true;
  }
  return false;
}

QString UsagePageAddress(const IniFile& ini) {
  const QString url = ini.readString(kView, UsagePageKey).trimmed();
  return IsPlaceholderAddress(url) ? QString() : url;
}

bool RunFirstRunStep(IniFile& ini) {
  if (!ini.readBool(kView, QStringLiteral("First"), true)) return false;
  // Without a page of its own the step waits: First stays on, so a page set
  // later is still opened once.
  const QString page = UsagePageAddress(ini);
  if (page.isEmpty() || !IsInternetConnected()) return false;
  const bool opened = ShellOpen(page);
  ini.writeBool(kView, QStringLiteral("First"), false);
  return opened;
}

}  // namespace vm
