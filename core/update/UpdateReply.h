#pragma once
// The update server's protocol: the request body the program sends once per
// run and the tagged reply text it gets back. The reply is looked up by
// exact tag texts (no markup parsing), as the server writes it.

#include <QString>

namespace vm {

class Database;
class IniFile;

// Where the update server lives. Config.ini [Update] Host, Port and Path;
// the defaults name a placeholder host, so nothing leaves the machine until
// an installation is given a real server.
struct UpdateServer {
  QString Host = QStringLiteral("update.vomarkcrm.example.org");
  int Port = 80;
  QString Path = QStringLiteral("update/vomarkcrmup.php");
};
UpdateServer ReadUpdateServer(const IniFile& ini);

// The reply record, cleared before each parse.
struct UpdateOffer {
  bool HaveBroadcast = false;
  bool NewFeature = false;
  bool BigBugFixed = false;
  bool BetaVersion = false;
  bool HaveUpgrade = false;
  QString Version;
  QString LastUpdate;
  QString UpComment;
  QString BroadComment;
  QString UpURL;
  QString BroadURL;
};

// The program's version as the server knows it ("5300" for 5.3.0.0).
QString UpdateProgramVersion();

// "&sname=vomarkcrm&svar=5300&sadr=1&snum=<customers>&suser=<id>&sud=0",
// not URL-encoded. A count that cannot be read is sent as 0.
QString BuildUpdateQuery(Database& conn, const QString& installCode);

// The text after the first CR LF CR LF of a whole HTTP reply; false when
// there is none (an empty or broken reply).
bool UpdateReplyBody(const QString& reply, QString* body);

// Reads the flags (set only by a "1" right after the tag) and the texts
// (taken only when the opening tag comes before the closing one).
UpdateOffer ParseUpdateReply(const QString& body);

}  // namespace vm
