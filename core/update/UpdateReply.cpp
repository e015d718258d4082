/*
 * Builds the update request and reads the update server's reply. ReadUpdateServer takes the server
 * address from the ini file's [Update] section. BuildUpdateQuery adds the customer count and the
 * installation code to the request. UpdateReplyBody strips the HTTP headers from the raw reply,
 * and ParseUpdateReply reads the flags and texts out of the body that is left. Each reply value is
 * found by searching for a literal tag string.
 */
#include "core/update/UpdateReply.h"

#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/files/IniFile.h"

namespace vm {

namespace {

const QString kUpdateSection = QStringLiteral("Update");

// Only the first occurrence of the tag counts. "<NewFeature>1" gives true; "<NewFeature>0", a
// missing tag, or a tag at the very end of the body gives false.
bool ReplyFlag(const QString& body, const QString& tag) {
  const qsizetype at = body.indexOf(tag);
  if (at < 0) return false;
  const qsizetype next = at + tag.size();
  return next < body.size() && body.at(next) == QLatin1Char('1');
}

// Uses the first opening tag and the first closing tag. For example, "<Version>5.4</Version>"
// gives "5.4". A closing tag that comes before the opening one, or either tag missing, gives an
// empty text.
QString ReplyText(const QString& body, const QString& name) {
  const QString open = QLatin1Char('<') + name + QLatin1Char('>');
  const QString close = QStringLiteral("</") + name + QLatin1Char('>');
  const qsizetype start = body.indexOf(open);
  const qsizetype end = body.indexOf(close);
  if (start < 0 || end < 0 || start >= end) return {};
  const qsizetype from = start + open.size();
  return body.mid(from, end - from);
}

}  // namespace

UpdateServer ReadUpdateServer(const IniFile& ini) {
  UpdateServer server;
  server.Host = ini.readString(kUpdateSection, QStringLiteral("Host"), server.Host).trimmed();
  const int port = ini.readInteger(kUpdateSection, QStringLiteral("Port"), server.Port);
  // Any value outside 1..65535, such as 0 or 70000, falls back to 80.
  server.Port = port > 0 && port <= 65535 ? port : 80;
  server.Path = ini.readString(kUpdateSection, QStringLiteral("Path"), server.Path).trimmed();
  return server;
}

QString UpdateProgramVersion() { return QStringLiteral(VOMARK_VERSION).remove(QLatin1Char('.')); }

QString BuildUpdateQuery(Database& conn, const QString& installCode) {
  int customers = 0;
  try {
    customers = CountClientRecords(conn);
  } catch (const std::exception&) {
    customers = 0;  // the check still runs; the count is only for statistics
  }
  // The multi-argument arg fills %1..%6 in one pass, so a "%n" inside the installation code is not
  // substituted again.
  return QStringLiteral("&sname=%1&svar=%2&sadr=%3&snum=%4&suser=%5&sud=%6")
      .arg(QStringLiteral("vomarkcrm"), UpdateProgramVersion(), QString::number(1), QString::number(customers),
           installCode, QString::number(0));
}

bool UpdateReplyBody(const QString& reply, QString* body) {
  // The blank line ends the headers; the body starts 4 characters after it. A null `body` only
  // tests whether the reply has a body.
  const qsizetype at = reply.indexOf(QStringLiteral("\r\n\r\n"));
  if (at < 0) return false;
  if (body) *body = reply.mid(at + 4);
  return true;
}

UpdateOffer ParseUpdateReply(const QString& body) {
  UpdateOffer r;
  r.HaveBroadcast = ReplyFlag(body, QStringLiteral("<HaveBroadcast>"));
  r.NewFeature = ReplyFlag(body, QStringLiteral("<NewFeature>"));
  r.BigBugFixed = ReplyFlag(body, QStringLiteral("<BigBugFixed>"));
  r.BetaVersion = ReplyFlag(body, QStringLiteral("<BetaVersion>"));
  r.HaveUpgrade = ReplyFlag(body, QStringLiteral("<HaveUpgrade>"));
  r.Version = ReplyText(body, QStringLiteral("Version"));
  r.LastUpdate = ReplyText(body, QStringLiteral("LastUpdate"));
  r.UpComment = ReplyText(body, QStringLiteral("UpComment"));
  r.BroadComment = ReplyText(body, QStringLiteral("BroadComment"));
  r.BroadURL = ReplyText(body, QStringLiteral("BroadURL"));
  r.UpURL = ReplyText(body, QStringLiteral("UpURL"));
  return r;
}

}  // namespace vm
