/*
 * Maps a server's connection-failure text to a Chinese explanation by lower-casing it and looking
 * for known English phrases, the first matching case winning. ExplainedConnectionFailure puts that
 * explanation above the server's trimmed text, or returns the text unchanged when nothing matched.
 */
#include "core/database/ConnectionErrors.h"

#include <QList>

namespace vm {

QString ConnectionFailureExplanation(const QString& serverMessage) {
  struct Case {
    QList<const char*> words;  // any of them, without regard to case
    const char* explanation;
  };
  // The more particular cases first: a refused login also names the
  // connection that carried it.
  static const QList<Case> cases = {
      {{"password authentication failed", "authentication failed"},
       "密码不对，或服务器上没有这个登录名：服务器拒绝了这个登录名和密码。请检查登录名（--user）和密码。"},
      {{"no password supplied"},
       "服务器要求密码，但没有提供密码：请在提示时输入密码，或设置环境变量 VOMARK_DB_PASSWORD。"},
      {{"no pg_hba.conf entry"},
       "服务器不允许这台电脑用这个登录名连接这个数据库：请在服务器的 pg_hba.conf 中加入相应的一行（例如 host 数据库 "
       "登录名 192.168.1.0/24 scram-sha-256），再让服务器重新读取设置。"},
      {{"permission denied to create database"},
       "这个登录名无权建立数据库：请在服务器上先建立数据库并让这个登录名成为它的所有者（createdb --owner=登录名 "
       "数据库名）。"},
      {{"could not translate host name", "name or service not known", "temporary failure in name resolution",
        "unknown host"},
       "找不到这台服务器：主机名无法解析。请检查服务器名（--server）的拼写和网络的域名设置，或改用服务器的 IP 地址。"},
      {{"connection refused"},
       "服务器拒绝连接：这台主机的这个端口上没有数据库服务。请检查数据库服务是否已启动、服务器名（--server）和端口"
       "（--port）是否正确，以及服务器是否允许网络连接（postgresql.conf 的 listen_addresses）。"},
      {{"timeout expired", "timed out", "no route to host", "network is unreachable"},
       "连接超时：服务器没有回应。请检查网络、防火墙和服务器名（--server）、端口（--port）。"},
  };
  // Lower-casing once lets every phrase, written in lower case, match whatever capitals the server
  // uses.
  const QString text = serverMessage.toLower();
  const auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };
  // Missing database and missing role are checked before the table because each needs two phrases
  // together, the quoted name lying between them: 'FATAL: database "x" does not exist'.
  if (has("database \"") && has("does not exist"))
    return QStringLiteral(
        "服务器上没有这个数据库：请检查数据库名（--database），或在服务器上建立它"
        "（createdb --owner=登录名 数据库名）。");
  if (has("role \"") && has("does not exist"))
    return QStringLiteral(
        "服务器上没有这个登录名：请检查登录名（--user），或在服务器上建立它（createuser --pwprompt 登录名）。");
  for (const Case& c : cases) {
    for (const char* word : c.words)
      if (has(word)) return QString::fromUtf8(c.explanation);
  }
  // An empty string tells the caller no case matched.
  return {};
}

QString ExplainedConnectionFailure(const QString& serverMessage) {
  const QString explanation = ConnectionFailureExplanation(serverMessage);
  // Unexplained failures are shown exactly as the server gave them, untrimmed.
  if (explanation.isEmpty()) return serverMessage;
  return explanation + QStringLiteral("\n服务器的原话：") + serverMessage.trimmed();
}

}  // namespace vm
