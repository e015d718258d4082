#pragma once
// The program's life after a successful login: the main window is made and
// shown and the message loop runs until the window is closed for good,
// whichever way (exit command, the window's close button, the tray menu,
// a cancelled login after "注销").

namespace vm {

// Makes Fmain, runs the loop and deletes the window again; the loop's result.
int RunMainWindow();

}  // namespace vm
