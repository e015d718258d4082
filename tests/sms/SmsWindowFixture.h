#pragma once
// A program folder for the SMS page: the shipped banned-word file, a
// Config.ini pointing at a fake gateway, a remembered account and an active
// prefix list; prompts answered by the hook.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <functional>

#include "../support/FakeMainWindowServices.h"
#include "../support/ProgramFolder.h"
#include "../support/SessionScope.h"
#include "../support/TestClock.h"
#include "FakeSmsGateway.h"
#include "core/users/PasswordScramble.h"
#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlSettings.h"

namespace smstest {

inline QByteArray ShippedWordFile() {
  QFile file(qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/data/sms/smsfile.dat"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

inline vm::Session Administrator() {
  vm::Session session;
  session.UserID = QStringLiteral("1");
  session.UserName = QStringLiteral("管理员");
  session.IsSystem = true;
  session.Range = 5;
  return session;
}

class SmsFolder {
 public:
  explicit SmsFolder(int gatewayPort, bool withWordFile = true) {
    if (withWordFile) folder.write(QStringLiteral("sms/smsfile.dat"), ShippedWordFile());
    folder.write(QStringLiteral("Config.ini"),
                 QStringLiteral("[SMS]\r\nGatewayHost=127.0.0.1\r\nGatewayPort=%1\r\n").arg(gatewayPort).toUtf8());
    vm::XmlSettings ini(vm::SmsConfigFileName());
    ini.WriteString(vm::smskeys::Config, vm::smskeys::Name, QStringLiteral("demo"));
    ini.WriteString(vm::smskeys::Config, vm::smskeys::Password, vm::EncodePassword(QStringLiteral("pw 1")));
    ini.WriteBool(vm::smskeys::Config, vm::smskeys::Remember, true);
    ini.WriteString(vm::smskeys::FilterAll, vm::smskeys::FilterNumber, QStringLiteral("133,153"));
  }
  vmtest::TempProgramFolder folder;
};

// Runs `drive` on the next modal window of type T once it is up.
template <class T>
void WhenModal(std::function<void(T*)> drive) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, drive] {
    if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      drive(window);
    }
  });
  timer->start();
}

}  // namespace smstest
