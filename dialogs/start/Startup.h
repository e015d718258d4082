#pragma once
// The program's start-up: single instance, set-up question, data module and
// schema (behind the splash), login, main window.

#include "core/app/AppState.h"

#include <QString>

#include <functional>

namespace vm {

class SingleInstanceGuard;

// When another copy holds the program folder, says so ("程序已经在运行，当前
// 窗口将关闭。" with the folder and that copy's process) and returns true.
bool RefuseSecondCopy(const SingleInstanceGuard& guard);

// dbset.ini is missing, or its [Login] NotView is missing or exactly "False".
bool NeedsDatabaseSetup(const QString& programFolder);
// Config.ini [Others] IsViewSplash, on by default.
bool ShowSplashSetting(const QString& programFolder);

enum class StartupOutcome {
  AlreadyRunning,
  SetupAsked,    // the set-up question was answered; the program ends
  NotConnected,  // the data module could not connect
  LoginCancelled,
  Ready,  // logged in: the main window may be created
};

// Shows the login window modally; true when the user logged in. Set by the
// login window's unit.
extern std::function<bool()> ShowLoginWindow;

// Runs start-up up to the login. The single-instance check is the caller's
// (it must live as long as the process).
StartupOutcome RunStartup();

}  // namespace vm
