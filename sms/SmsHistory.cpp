#include "sms/SmsHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/AppPaths.h"

namespace vm {

namespace {
const QString kRoot = QStringLiteral("Morb");
const QString kSection = QStringLiteral("Section");

bool IsHistoryRoot(const XmlDocument& document) { return document.hasRoot() && document.root().name == kRoot; }
}  // namespace

SmsHistory::SmsHistory(const QString& fileName) : FFileName(fileName) { Load(); }

bool SmsHistory::Load() {
  if (!QFile::exists(FFileName)) return true;
  return FDocument.load(FFileName);
}

std::vector<XmlElement>* SmsHistory::Sections() {
  return IsHistoryRoot(FDocument) ? &FDocument.root().children : nullptr;
}

std::vector<FieldRecord> SmsHistory::Rows() const {
  std::vector<FieldRecord> rows;
  if (!IsHistoryRoot(FDocument)) return rows;
  const auto& children = FDocument.root().children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (it->name != kSection) continue;
    rows.push_back(FieldRecord{it->childText(QStringLiteral("Time")), it->childText(QStringLiteral("Amount")),
                               it->childText(QStringLiteral("Phone")), it->childText(QStringLiteral("Content")),
                               it->childText(QStringLiteral("User"))});
  }
  return rows;
}

int SmsHistory::count() const { return static_cast<int>(Rows().size()); }

bool SmsHistory::Append(const QDateTime& time, int amount, const QString& phone, const QString& content, int state,
                        const QString& user, QString* error) {
  if (!IsHistoryRoot(FDocument)) FDocument.resetRoot(kRoot);
  XmlElement& section = FDocument.root().appendChild(kSection);
  section.appendChild(QStringLiteral("Time")).text = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  section.appendChild(QStringLiteral("Amount")).text = QString::number(amount);
  section.appendChild(QStringLiteral("Phone")).text = phone;
  section.appendChild(QStringLiteral("Content")).text = content;
  section.appendChild(QStringLiteral("State")).text = QString::number(state);
  section.appendChild(QStringLiteral("User")).text = user;
  return Save(error);
}

bool SmsHistory::RemoveRow(int row, QString* error) {
  std::vector<XmlElement>* sections = Sections();
  if (!sections || row < 0) return false;
  // Rows count Section elements from the end.
  int seen = 0;
  for (auto it = sections->end(); it != sections->begin();) {
    --it;
    if (it->name != kSection) continue;
    if (seen++ == row) {
      sections->erase(it);
      return Save(error);
    }
  }
  return false;
}

bool SmsHistory::Clear(QString* error) {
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
