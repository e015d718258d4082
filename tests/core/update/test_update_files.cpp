// Update lists (*.vop): each entry kind against a small program folder, the
// whole run with its summary, the database-tool flag, and entries that try
// to reach outside the program folder.
#include "core/app/AppState.h"
#include "core/update/UpdateFiles.h"
#include "platform/files/AppPaths.h"
#include "platform/system/Shell.h"
#include "platform/system/SingleInstance.h"
#include "platform/text/Gbk.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace vm;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// path relative to the temp root -> content; nullopt: must not exist
using Files = std::map<QString, std::optional<QByteArray>>;

// The temporary folder holds a "prog" subfolder used as the program folder, and outside.txt sits
// beside it so that entries reaching outside have a file to damage.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(root()));
    // The program folder override and AppFolder both point at prog; AppFolder carries a trailing
    // slash.
    SetProgramFolderOverride(root());
    AppFolder = root() + '/';
    write(QStringLiteral("outside.txt"), "OUTSIDE");  // beside the program folder
  }
  void TearDown() override {
    // Both are reset so that later tests do not see a folder that is removed with m_dir.
    SetProgramFolderOverride({});
    AppFolder.clear();
  }

  QString root() const { return m_dir.filePath(QStringLiteral("prog")); }
  // Relative to the temporary root, not to prog; "prog/..." addresses the program folder.
  QString tempPath(const QString& relative) const { return m_dir.filePath(relative); }

  // Creates missing parent folders; a failed open ends only this helper.
  void write(const QString& relative, const QByteArray& content) {
    const QString path = tempPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    file.write(content);
  }
  void writeProg(const QString& relative, const QByteArray& content) { write("prog/" + relative, content); }

  std::optional<QByteArray> read(const QString& relative) const {
    QFile file(tempPath(relative));
    // A file that cannot be opened reads as nullopt, which the tests take to mean it does not
    // exist.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }

  // Only the listed paths are checked. A nullopt entry demands that the file be absent.
  void expectFiles(const Files& files) const {
    for (const auto& [path, content] : files) {
      EXPECT_EQ(read(path), content) << path.toStdString();
    }
  }

  QTemporaryDir m_dir;
};

// ---- one entry ----

struct EntryCase {
  const char* name;
  Files before;  // relative to the temp root: "prog/..." is the program folder
  // Pieces in order: new file, target folder with backslashes (or "Del"), old file, old file's
  // folder, rename flag, new name.
  UpdateFile entry;
  // The value ApplyUpdateEntry must return.
  bool result;
  Files after;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class UpdateEntry : public ProgramFolder, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(UpdateEntry, CarriesOutOneEntry) {
  const EntryCase& c = GetParam();
  // before lists only files to create, each with content.
  for (const auto& [path, content] : c.before) write(path, *content);
  // Both folders are passed with trailing slashes; backups go to prog/bak/.
  EXPECT_EQ(ApplyUpdateEntry(c.entry, root() + '/', root() + "/bak/"), c.result);
  expectFiles(c.after);
  // Every case, passing or refused, must leave the file beside the program folder untouched.
  EXPECT_EQ(read(QStringLiteral("outside.txt")), QByteArray("OUTSIDE"));
}

const QByteArray NEW = "new";
const QByteArray OLD = "old";

// Traced: MoveIntoSubfolder moves prog/city.dat onto prog/dat/city.dat and moves the old copy to
// prog/bak/city.dat, replacing any stale backup. An empty target folder means the program folder
// itself. With the rename flag off, the new name is ignored and the file stays put. Deleting a
// missing file fails. Any "..\\" or absolute path is refused, and when the old file or the new
// name points outside, nothing has moved yet.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateEntry,
    ::testing::Values(
        EntryCase{"MoveIntoSubfolderKeepsOldInBak",
                  {{"prog/city.dat", NEW}, {"prog/dat/city.dat", OLD}},
                  {"city.dat", "dat\\", "city.dat", "dat\\", false, ""},
                  true,
                  {{"prog/city.dat", std::nullopt}, {"prog/dat/city.dat", NEW}, {"prog/bak/city.dat", OLD}}},
        EntryCase{"OlderBackupIsOverwritten",
                  {{"prog/city.dat", NEW}, {"prog/dat/city.dat", OLD}, {"prog/bak/city.dat", "stale"}},
                  {"city.dat", "dat\\", "city.dat", "dat\\", false, ""},
                  true,
                  {{"prog/dat/city.dat", NEW}, {"prog/bak/city.dat", OLD}}},
        EntryCase{"TargetFolderIsCreated",
                  {{"prog/a.ini", NEW}},
                  {"a.ini", "Cards\\", "", "", false, ""},
                  true,
                  {{"prog/a.ini", std::nullopt}, {"prog/Cards/a.ini", NEW}}},
        EntryCase{"RenameInProgramFolder",
                  {{"prog/vomarkcrm.new", NEW}, {"prog/vomarkcrm", OLD}},
                  {"vomarkcrm.new", "", "vomarkcrm", "", true, "vomarkcrm"},
                  true,
                  {{"prog/vomarkcrm.new", std::nullopt}, {"prog/vomarkcrm", NEW}, {"prog/bak/vomarkcrm", OLD}}},
        EntryCase{"RenameFlagOffLeavesName",
                  {{"prog/x.new", NEW}},
                  {"x.new", "", "", "", false, "x"},
                  true,
                  {{"prog/x.new", NEW}, {"prog/x", std::nullopt}}},
        EntryCase{"DeleteExisting",
                  {{"prog/sub/old.txt", OLD}},
                  {"old.txt", "Del", "old.txt", "sub\\", false, ""},
                  true,
                  {{"prog/sub/old.txt", std::nullopt}}},
        EntryCase{"DeleteMissingFails", {}, {"old.txt", "Del", "old.txt", "sub\\", false, ""}, false, {}},
        EntryCase{"MissingNewFileChangesNothing",
                  {{"prog/dat/city.dat", OLD}},
                  {"city.dat", "dat\\", "city.dat", "dat\\", false, ""},
                  false,
                  {{"prog/dat/city.dat", OLD}, {"prog/bak/city.dat", std::nullopt}}},
        EntryCase{"NewFileOutsideRefused",
                  {},
                  {"..\\outside.txt", "dat\\", "", "", false, ""},
                  false,
                  {{"prog/dat/outside.txt", std::nullopt}}},
        EntryCase{"TargetOutsideRefused",
                  {{"prog/evil.so", NEW}},
                  {"evil.so", "..\\", "", "", false, ""},
                  false,
                  {{"prog/evil.so", NEW}, {"evil.so", std::nullopt}}},
        EntryCase{"AbsoluteTargetRefused",
                  {{"prog/evil.so", NEW}},
                  {"evil.so", "/tmp/", "", "", false, ""},
                  false,
                  {{"prog/evil.so", NEW}}},
        EntryCase{"DeleteOutsideRefused", {}, {"x", "Del", "outside.txt", "..\\", false, ""}, false, {}},
        EntryCase{"OldFileOutsideRefusedBeforeAnythingMoves",
                  {{"prog/city.dat", NEW}},
                  {"city.dat", "dat\\", "outside.txt", "..\\", false, ""},
                  false,
                  {{"prog/city.dat", NEW}, {"prog/dat/city.dat", std::nullopt}}},
        EntryCase{"RenameOutsideRefusedBeforeAnythingMoves",
                  {{"prog/a.new", NEW}, {"prog/a", OLD}},
                  {"a.new", "", "a", "", true, "..\\stolen"},
                  false,
                  {{"prog/a.new", NEW}, {"prog/a", OLD}, {"stolen", std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Links inside the program folder: one to the folder around it ("ext"), one
// to a subfolder ("cards"). Entries that would reach outside through a link
// are refused before anything moves; a link that stays inside is followed.
TEST_F(ProgramFolder, LinksLeadingOutOfTheFolderAreRefused) {
  // prog/ext points at the temporary root, so "ext\\outside.txt" names the file beside the program
  // folder.
  ASSERT_TRUE(QFile::link(m_dir.path(), tempPath(QStringLiteral("prog/ext"))));
  // The relative target "dat" resolves against prog, so prog/cards leads to prog/dat and stays
  // inside.
  ASSERT_TRUE(QFile::link(QStringLiteral("dat"), tempPath(QStringLiteral("prog/cards"))));
  const struct {
    const char* name;
    UpdateFile entry;
    bool result;
    Files after;
  } cases[] = {
      {"delete through a link", {"x", "Del", "outside.txt", "ext\\", false, ""}, false, {}},
      {"old file through a link",
       {"new.dat", "dat\\", "outside.txt", "ext\\", false, ""},
       false,
       {{"prog/new.dat", NEW}, {"prog/bak/outside.txt", std::nullopt}}},
      {"target folder through a link",
       {"new.dat", "ext\\", "", "", false, ""},
       false,
       {{"prog/new.dat", NEW}, {"new.dat", std::nullopt}}},
      {"new name through a link",
       {"new.dat", "", "", "", true, "ext\\stolen"},
       false,
       {{"prog/new.dat", NEW}, {"stolen", std::nullopt}}},
      {"new file through a link",
       {"ext\\outside.txt", "dat\\", "", "", false, ""},
       false,
       {{"prog/dat/outside.txt", std::nullopt}}},
      {"link that stays inside",
       {"new.dat", "cards\\", "city.dat", "cards\\", false, ""},
       true,
       {{"prog/new.dat", std::nullopt}, {"prog/dat/new.dat", NEW}, {"prog/bak/city.dat", OLD}}},
  };
  // Each case restores the same starting files, because the last case moves new.dat and creates a
  // backup.
  for (const auto& c : cases) {
    // Failure messages name the case that was running.
    SCOPED_TRACE(c.name);
    QDir(tempPath(QStringLiteral("prog/bak"))).removeRecursively();
    QFile::remove(tempPath(QStringLiteral("prog/dat/new.dat")));
    writeProg(QStringLiteral("new.dat"), NEW);
    writeProg(QStringLiteral("dat/city.dat"), OLD);
    EXPECT_EQ(ApplyUpdateEntry(c.entry, root() + '/', root() + "/bak/"), c.result);
    expectFiles(c.after);
    EXPECT_EQ(read(QStringLiteral("outside.txt")), QByteArray("OUTSIDE"));
  }
}

// prog/bak is a link to a sibling folder. The backup of dat/city.dat would land outside, so the
// entry is refused and neither file moves.
TEST_F(ProgramFolder, BackupFolderLinkedOutsideIsRefused) {
  ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("elsewhere"))));
  ASSERT_TRUE(QFile::link(tempPath(QStringLiteral("elsewhere")), tempPath(QStringLiteral("prog/bak"))));
  writeProg(QStringLiteral("city.dat"), NEW);
  writeProg(QStringLiteral("dat/city.dat"), OLD);
  EXPECT_FALSE(ApplyUpdateEntry({"city.dat", "dat\\", "city.dat", "dat\\", false, ""}, root() + '/', root() + "/bak/"));
  expectFiles({{"prog/city.dat", NEW}, {"prog/dat/city.dat", OLD}, {"elsewhere/city.dat", std::nullopt}});
}

// ---- list parsing ----

TEST(UpdateListParse, SixPiecesMakeAnEntryFewerAreSkipped) {
  // Pieces are separated by '%'. The first line has seven pieces and is still an entry, with the
  // extra ignored. "short%line%only" and the empty line give no entry. The "d" line has enough
  // pieces and is returned, but marked invalid.
  const auto lines =
      ParseUpdateList({QStringLiteral("a.dat%dat\\%a.dat%dat\\%True%b.dat%extra"), QStringLiteral("short%line%only"),
                       QStringLiteral(""), QStringLiteral("c%%%%0%"), QStringLiteral("d%%%%maybe%x")});
  ASSERT_EQ(lines.size(), 2);  // "c%%%%0%" ends in an empty piece: five pieces
  EXPECT_TRUE(lines[0].valid);
  EXPECT_EQ(lines[0].entry.FileName, QStringLiteral("a.dat"));
  EXPECT_EQ(lines[0].entry.TargetDir, QStringLiteral("dat\\"));
  EXPECT_TRUE(lines[0].entry.Rename);
  EXPECT_EQ(lines[0].entry.NewName, QStringLiteral("b.dat"));
  EXPECT_FALSE(lines[1].valid);  // "maybe" is no boolean
}

TEST(UpdateListParse, BooleanTexts) {
  for (const auto& [text, expected] : std::vector<std::pair<const char*, bool>>{
           {"True", true}, {"true", true}, {"1", true}, {"-1", true}, {"False", false}, {"0", false}}) {
    // The line has six pieces with the boolean text as the fifth.
    const auto lines = ParseUpdateList({QStringLiteral("a%%%%") + QString::fromLatin1(text) + QStringLiteral("%b")});
    ASSERT_EQ(lines.size(), 1) << text;
    EXPECT_TRUE(lines[0].valid) << text;
    EXPECT_EQ(lines[0].entry.Rename, expected) << text;
  }
}

// ---- the whole run ----

class PendingUpdates : public ProgramFolder {
 protected:
  // Lists are stored GBK-encoded, so the run must decode GBK to find the Chinese file name.
  void writeList(const QString& name, const QString& text) { writeProg(name, ToGbk(text)); }
  // Records every message box instead of showing it and supplies queued answers.
  MessageBoxHook m_boxes;
};

TEST_F(PendingUpdates, NoListDoesNothing) {
  // With no .vop file in the program folder, the run returns false and shows nothing.
  EXPECT_FALSE(ApplyPendingUpdates());
  EXPECT_TRUE(m_boxes.records().isEmpty());
}

TEST_F(PendingUpdates, ReportsEachEntryAndRemovesTheList) {
  writeProg(QStringLiteral("old.txt"), OLD);
  writeProg(QStringLiteral("新城市.dat"), NEW);
  writeProg(QStringLiteral("evil.so"), NEW);
  writeList(QStringLiteral("update.vop"), QStringLiteral("x%Del%old.txt%%False%%\r\n"
                                                         "missing.dat%dat\\%%%False%%\r\n"
                                                         "新城市.dat%dat\\%%%0%%\r\n"
                                                         "evil.so%..\\..\\%%%0%%\r\n"
                                                         "bad%%%%perhaps%%\r\n"));
  // Traced: "x" deletes old.txt and is reported under its first piece. missing.dat does not exist.
  // The Chinese file moves into dat. evil.so climbs two levels and is refused, so it stays.
  // "perhaps" is no boolean. Every line is reported, even failed ones, and the run still returns
  // false.
  EXPECT_FALSE(ApplyPendingUpdates());
  // All lines are reported in a single summary box, one line each, in list order.
  ASSERT_EQ(m_boxes.records().size(), 1);
  EXPECT_EQ(m_boxes.records()[0].text, QStringLiteral("以下是更新信息:\n\n"
                                                      "x  更新成功!\n"
                                                      "missing.dat  更新失败!\n"
                                                      "新城市.dat  更新成功!\n"
                                                      "evil.so  更新失败!\n"
                                                      "bad  更新失败!\n"));
  EXPECT_EQ(read(QStringLiteral("prog/old.txt")), std::nullopt);
  EXPECT_EQ(read(QStringLiteral("prog/dat/新城市.dat")), NEW);
  EXPECT_EQ(read(QStringLiteral("prog/evil.so")), NEW);
  EXPECT_EQ(read(QStringLiteral("evil.so")), std::nullopt);
  // The list is removed once it has been carried out.
  EXPECT_EQ(read(QStringLiteral("prog/update.vop")), std::nullopt);
}

TEST_F(PendingUpdates, OnlyTheFirstListRunsTheOtherWaits) {
  writeProg(QStringLiteral("a.txt"), OLD);
  writeProg(QStringLiteral("b.txt"), OLD);
  writeList(QStringLiteral("a.vop"), QStringLiteral("a%Del%a.txt%%0%%\r\n"));
  writeList(QStringLiteral("b.vop"), QStringLiteral("b%Del%b.txt%%0%%\r\n"));
  // One call carries out a.vop and removes it; b.vop and the file it names are left for a later
  // call.
  EXPECT_FALSE(ApplyPendingUpdates());
  EXPECT_EQ(read(QStringLiteral("prog/a.txt")), std::nullopt);
  EXPECT_EQ(read(QStringLiteral("prog/b.txt")), OLD);
  EXPECT_EQ(read(QStringLiteral("prog/a.vop")), std::nullopt);
  EXPECT_TRUE(read(QStringLiteral("prog/b.vop")).has_value());
}

TEST_F(PendingUpdates, EmptyListIsRemovedSilently) {
  writeList(QStringLiteral("empty.vop"), QString());
  // An empty list is removed with no summary box.
  EXPECT_FALSE(ApplyPendingUpdates());
  EXPECT_TRUE(m_boxes.records().isEmpty());
  EXPECT_EQ(read(QStringLiteral("prog/empty.vop")), std::nullopt);
}

struct ToolCase {
  const char* name;
  // The answer queued for the question box.
  vm::MsgButton answer;
  bool toolPresent;
  // Whether a SingleInstanceGuard holds the tool's name, so the tool looks already running.
  bool toolRunning;
  bool result;
  // How many launches ShellHook must record.
  int starts;
  bool missingMessage;
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class DatabaseToolFlag : public PendingUpdates, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(DatabaseToolFlag, AsksAndKeepsTheFlag) {
  const ToolCase& c = GetParam();
  // Up3700.vop acts as a flag: its presence raises the question instead of carrying out the list.
  writeList(QStringLiteral("Up3700.vop"), QStringLiteral("x%Del%keep.txt%%0%%\r\n"));
  writeProg(QStringLiteral("keep.txt"), OLD);
  if (c.toolPresent) {
    writeProg(QStringLiteral("voDataTool"), "#!/bin/sh\n");
    // Owner execute permission so the stub counts as a runnable tool.
    QFile::setPermissions(root() + "/voDataTool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  std::unique_ptr<SingleInstanceGuard> running;
  // The guard lives until the test ends, so the tool looks already running throughout the run.
  if (c.toolRunning) running = std::make_unique<SingleInstanceGuard>(root(), QStringLiteral("voDataTool"));
  // Records launches instead of starting a process.
  ShellHook shell;
  // Queued before the call, because the question is asked inside ApplyPendingUpdates.
  m_boxes.queueAnswer(c.answer);

  // Yes gives true whether or not the tool starts; No gives false.
  EXPECT_EQ(ApplyPendingUpdates(), c.result);

  ASSERT_GE(m_boxes.records().size(), 1);
  const MessageBoxRecord& question = m_boxes.records()[0];
  EXPECT_EQ(question.text,
            QStringLiteral("系统检测到根目录下更新文件标志，是否要运行升级工具。选\"是\"则运行数据库升级程序"));
  EXPECT_EQ(question.title, QStringLiteral("系统提示"));
  EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(shell.calls().size(), c.starts);
  if (c.starts) {
    EXPECT_TRUE(shell.calls()[0].target.endsWith(QStringLiteral("/voDataTool")));
  }
  EXPECT_EQ(m_boxes.records().size(), c.missingMessage ? 2 : 1);
  if (c.missingMessage) {
    EXPECT_EQ(m_boxes.records()[1].text, QStringLiteral("数据库工具文件不存在！请重新升级程序或下载新的程序！"));
  }
  // The flag stays and its list is not carried out.
  EXPECT_TRUE(read(QStringLiteral("prog/Up3700.vop")).has_value());
  EXPECT_EQ(read(QStringLiteral("prog/keep.txt")), OLD);
}

// Traced: Yes with the tool present starts it once. Yes with it missing starts nothing and shows a
// second box. Yes while it runs starts nothing and stays silent. No does neither.
INSTANTIATE_TEST_SUITE_P(Cases, DatabaseToolFlag,
                         ::testing::Values(ToolCase{"YesStartsTool", QMessageBox::Yes, true, false, true, 1, false},
                                           ToolCase{"YesToolMissing", QMessageBox::Yes, false, false, true, 0, true},
                                           ToolCase{"YesToolAlreadyRunning", QMessageBox::Yes, true, true, true, 0,
                                                    false},
                                           ToolCase{"No", QMessageBox::No, true, false, false, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
