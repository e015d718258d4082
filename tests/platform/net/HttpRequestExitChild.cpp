// Child process of the transfer-thread tests: starts a request, waits on
// stdin until the test has seen the request arrive, then closes the way the
// program does (owner gone, application object gone, main returns) while the
// request is still pending.
#include <cstdio>
#include <iostream>
#include <string>

#include <QCoreApplication>

#include "platform/net/HttpRequestThread.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int port = std::stoi(argv[1]);
  int rc = 0;
  {
    QCoreApplication app(argc, argv);
    auto* owner = new QObject;
    QString reply = QStringLiteral("untouched");
    auto* transmit = new HttpRequestThread(QStringLiteral("127.0.0.1"), QStringLiteral("&a=1"), HttpRequestThread::PostMode,
                                       &reply, {}, QStringLiteral("x.php"), port, owner);
    QObject::connect(transmit, &HttpRequestThread::Ended, [] { std::puts("delivered"); });

    std::string line;
    std::getline(std::cin, line);
    QCoreApplication::processEvents();
    delete owner;
    QCoreApplication::processEvents();
    if (reply != QStringLiteral("untouched")) rc = 3;
  }
  std::puts("closing");
  std::fflush(stdout);
  return rc;
}
