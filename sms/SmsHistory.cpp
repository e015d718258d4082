#include "sms/SmsHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include "platform/files/AppPaths.h"
#include "platform/files/DamagedFile.h"

namespace vm {

namespace {
const QString kRoot = QStringLiteral("Morb");
const QString kSection = QStringLiteral("Section");

bool IsHistoryRoot(const XmlDocument& document) { return document.hasRoot() && document.root().name == kRoot; }

FieldRecord RowOf(const XmlElement& section) {
  return FieldRecord{section.childText(QStringLiteral("Time")), section.childText(QStringLiteral("Amount")),
                     section.childText(QStringLiteral("Phone")), section.childText(QStringLiteral("Content")),
                     section.childText(QStringLiteral("User"))};
}
}  // namespace

SmsHistory::SmsHistory(const QString& fileName) : FFileName(fileName) { Load(); }

bool SmsHistory::Load() {
  const StoreFileRead read = ReadStoreFile(FFileName);
  FUnreadable = false;
  if (!read.exists) return true;
  if (!read.readable) {
    FDocument.clear();
    FUnreadable = true;
    FNotice = QStringLiteral("发送记录文件 %1 无法读取（%2），不会改写它。").arg(FFileName, read.error);
    return false;
  }
  QString reason;
  if (read.bytes.trimmed().isEmpty() || FDocument.parse(read.bytes, &reason)) return true;
  FDocument.clear();
  QString moveError;
  const QString keptAs = KeepDamagedFile(FFileName, &moveError);
  if (keptAs.isEmpty()) {
    FUnreadable = true;
    FNotice = QStringLiteral("发送记录文件 %1 已损坏（%2），也无法改名保存（%3），不会改写它。")
                  .arg(FFileName, reason, moveError);
  } else {
    FNotice = QStringLiteral("发送记录文件 %1 已损坏（%2），原文件已另存为 %3；新的发送记录将写入新文件。")
                  .arg(FFileName, reason, keptAs);
  }
  return false;
}

QString SmsHistory::TakeNotice() { return std::exchange(FNotice, QString()); }

bool SmsHistory::Reload(QString* error) {
  Load();
  if (!FUnreadable) return true;
  if (error) *error = QStringLiteral("%1 无法读取，没有改写").arg(FFileName);
  return false;
}

std::vector<FieldRecord> SmsHistory::Rows() const {
  std::vector<FieldRecord> rows;
  if (!IsHistoryRoot(FDocument)) return rows;
  const auto& children = FDocument.root().children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (it->name != kSection) continue;
    rows.push_back(RowOf(*it));
  }
  return rows;
}

int SmsHistory::count() const { return static_cast<int>(Rows().size()); }

bool SmsHistory::Append(const QDateTime& time, int amount, const QString& phone, const QString& content,
                        const QString& state, const QString& user, QString* error) {
  if (!Reload(error)) return false;
  if (!IsHistoryRoot(FDocument)) FDocument.resetRoot(kRoot);
  XmlElement& section = FDocument.root().appendChild(kSection);
  section.appendChild(QStringLiteral("Time")).text = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  section.appendChild(QStringLiteral("Amount")).text = QString::number(amount);
  section.appendChild(QStringLiteral("Phone")).text = phone;
  section.appendChild(QStringLiteral("Content")).text = content;
  section.appendChild(QStringLiteral("State")).text = state;
  section.appendChild(QStringLiteral("User")).text = user;
  return Save(error);
}

bool SmsHistory::RemoveRow(int row, QString* error) {
  const std::vector<FieldRecord> shown = Rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return false;
  const FieldRecord wanted = shown[static_cast<size_t>(row)];
  if (!Reload(error) || !IsHistoryRoot(FDocument)) return false;
  // The batch shown, found again in the file as it is now (newest first).
  auto& sections = FDocument.root().children;
  for (auto it = sections.end(); it != sections.begin();) {
    --it;
    if (it->name == kSection && RowOf(*it) == wanted) {
      sections.erase(it);
      return Save(error);
    }
  }
  return false;
}

bool SmsHistory::Clear(QString* error) {
  if (!Reload(error)) return false;
  FDocument.resetRoot(kRoot);
  return Save(error);
}

bool SmsHistory::Save(QString* error) {
  if (!IsHistoryRoot(FDocument)) FDocument.resetRoot(kRoot);
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  return FDocument.save(FFileName, error);
}

QString SmsHistoryFileName() { return JoinPath(ProgramFolder(), QStringLiteral("sms/smsRecord.xml")); }

}  // namespace vm
