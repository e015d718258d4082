#pragma once
// Whether a window program can open its windows here. Qt ends a program
// that finds no display with its own English message and an abort; our
// programs look first, before the application object is made, and say so
// in Chinese instead.

#include <QString>

namespace vm {

// True when the platform Qt will use (-platform on the command line, else
// QT_QPA_PLATFORM, else the desktop's X11 or Wayland display) can be
// reached: an X server that answers, a Wayland socket that is there, or a
// platform that needs no display (offscreen and the like).
bool DisplayAvailable(int argc, char** argv);

// What a program without a display prints (on stderr) before it exits:
// "<program> 需要图形界面，但没有找到可用的显示……" and `hint` after it.
QString NoDisplayMessage(const QString& program, const QString& hint = {});

}  // namespace vm
