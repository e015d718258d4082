// Paths inside the program folder: what the text says and, with symbolic
// links, where the system really goes.
#include "platform/files/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// <temp>/prog is the program folder, <temp>/outside is not:
//   prog/dat/city.dat, outside/secret.txt, outside/dir/
//   prog/outfile   -> <temp>/outside/secret.txt   (absolute)
//   prog/outdir    -> ../outside/dir               (relative)
//   prog/indir     -> dat
//   prog/infile    -> dat/city.dat
//   prog/dat/up    -> ..                          (the program folder itself)
//   prog/gone      -> <temp>/outside/new.txt      (dangling, leads out)
//   prog/later     -> dat/new.txt                 (dangling, stays in)
//   prog/loop1 <-> prog/loop2
//   <temp>/proglink -> prog                        (the folder reached by a link)
class ResolveInsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_base = QFileInfo(m_dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(at("prog/dat")));
    ASSERT_TRUE(QDir().mkpath(at("outside/dir")));
    touch("prog/dat/city.dat");
    touch("outside/secret.txt");
    link(at("outside/secret.txt"), "prog/outfile");
    link("../outside/dir", "prog/outdir");
    link("dat", "prog/indir");
    link("dat/city.dat", "prog/infile");
    link("..", "prog/dat/up");
    link(at("outside/new.txt"), "prog/gone");
    link("dat/new.txt", "prog/later");
    link("loop2", "prog/loop1");
    link("loop1", "prog/loop2");
    link("prog", "proglink");
  }
  QString at(const QString& relative) const { return m_base + '/' + relative; }
  void touch(const QString& relative) {
    QFile f(at(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void link(const QString& target, const QString& relative) {
    ASSERT_TRUE(QFile::link(target, at(relative))) << relative.toStdString();
  }

  QTemporaryDir m_dir;
  QString m_base;  // the temporary folder without links of its own
};

TEST_F(ResolveInsideTest, TextThatLeavesTheFolderIsRefused) {
  for (const char* rel : {"", "/etc/passwd", "C:\\Windows\\x", "c:x", "..", "../outside/secret.txt",
                          "..\\outside\\secret.txt", "dat/../../outside", "a/b/../../../x"}) {
    SCOPED_TRACE(rel);
    QString resolved = QStringLiteral("untouched");
    EXPECT_FALSE(vm::ResolveInside(at("prog"), QString::fromUtf8(rel), &resolved));
    EXPECT_EQ(resolved, QStringLiteral("untouched"));
  }
}

TEST_F(ResolveInsideTest, LinksAreFollowedBeforeTheCheck) {
  const struct {
    const char* folder;
    const char* relative;
    const char* expected;  // relative to the temporary folder; nullptr: refused
  } cases[] = {
      {"prog", "dat\\city.dat", "prog/dat/city.dat"},
      {"prog", "new/sub/file.txt", "prog/new/sub/file.txt"},  // nothing of it exists yet
      {"prog", "a/b/../c", "prog/a/c"},
      {"prog", "./dat/./city.dat", "prog/dat/city.dat"},
      // links that lead out, to a file or to a folder
      {"prog", "outfile", nullptr},
      {"prog", "outdir", nullptr},
      {"prog", "outdir/x.so", nullptr},
      {"prog", "outdir\\new\\x.so", nullptr},
      // links that stay inside are fine and give the path they lead to
      {"prog", "indir/city.dat", "prog/dat/city.dat"},
      {"prog", "infile", "prog/dat/city.dat"},
      {"prog", "dat/up/dat/up/infile", "prog/dat/city.dat"},
      // a link to a file that is not there (yet): where writing would go
      {"prog", "gone", nullptr},
      {"prog", "later", "prog/dat/new.txt"},
      // ".." after a link goes up from where the link led, as the system does
      {"prog", "outdir/../secret.txt", nullptr},  // the text alone says prog/secret.txt
      {"prog", "outdir/../../prog/dat/city.dat", "prog/dat/city.dat"},
      {"prog", "indir/../infile", "prog/dat/city.dat"},
      {"prog", "indir/..", "prog"},
      {"prog", "loop1", nullptr},
      {"prog", "loop1/x", nullptr},
      // the folder itself given through a link
      {"proglink", "dat/city.dat", "prog/dat/city.dat"},
      {"proglink", "outfile", nullptr},
      {"proglink", "../outside/secret.txt", nullptr},
      {"prog/", "infile", "prog/dat/city.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.relative);
    QString resolved;
    const bool inside = vm::ResolveInside(at(QString::fromUtf8(c.folder)), QString::fromUtf8(c.relative), &resolved);
    if (!c.expected) {
      EXPECT_FALSE(inside) << resolved.toStdString();
      continue;
    }
    ASSERT_TRUE(inside);
    EXPECT_EQ(resolved, at(QString::fromUtf8(c.expected)));
  }
}

TEST_F(ResolveInsideTest, ResolvePathFollowsLinksLikeTheSystem) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"prog/outdir/../secret.txt", "outside/secret.txt"},
      {"proglink/indir/city.dat", "prog/dat/city.dat"},
      {"prog/gone", "outside/new.txt"},
      {"prog/missing/../dat", "prog/dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    QString resolved;
    ASSERT_TRUE(vm::ResolvePath(at(QString::fromUtf8(c.path)), &resolved));
    EXPECT_EQ(resolved, at(QString::fromUtf8(c.expected)));
    // The existing ones name the very file the system opens.
    if (QFileInfo::exists(at(QString::fromUtf8(c.path)))) {
      EXPECT_EQ(resolved, QFileInfo(at(QString::fromUtf8(c.path))).canonicalFilePath());
    }
  }
  QString resolved;
  EXPECT_FALSE(vm::ResolvePath(at("prog/loop1"), &resolved));

  EXPECT_TRUE(vm::IsInsideFolder(at("proglink"), at("prog/dat/new")));
  EXPECT_TRUE(vm::IsInsideFolder(at("prog"), at("prog")));
  EXPECT_FALSE(vm::IsInsideFolder(at("prog"), at("prog/outdir")));
  EXPECT_FALSE(vm::IsInsideFolder(at("prog"), at("prog-other")));
}

}  // namespace
