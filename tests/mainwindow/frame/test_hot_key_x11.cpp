// The global hot key on a real X server: CTest runs this program on a
// virtual X display of its own (xvfb-run, the "_x11" tests of
// cmake/VomarkHelpers.cmake), never offscreen.
#include "mainwindow/frame/HotKey.h"
#include "platform/database/Query.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// The key has nothing to do with the engine: one is enough.
class HotKeyX11Test : public vmtest::MainWindowFixture {};
VM_INSTANTIATE_ENGINE_TEST_ON(HotKeyX11Test, vm::DbEngine::SQLite);

// The window grabs Ctrl+F8 at its first showing; a press of it (as the X
// server delivers it) hides the window and the next brings it back.
TEST_P(HotKeyX11Test, CtrlF8HidesAndShowsTheWindow) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on an X display";
  MainWindow* w = showWindow(true);
  GlobalHotKey* key = w->hotKey();
  ASSERT_TRUE(key->isRegistered());
  ASSERT_FALSE(key->keyCodes().empty());
  EXPECT_EQ(key->modifierMask(), 4);

  // An xcb key-press event: response type 2, detail the key code, state at
  // byte 28 (little-endian), 32 bytes in all.
  const auto press = [&](quint16 state) {
    alignas(8) unsigned char event[32] = {};
    event[0] = 2;
    event[1] = key->keyCodes().front();
    event[28] = static_cast<unsigned char>(state & 0xff);
    event[29] = static_cast<unsigned char>(state >> 8);
    qintptr result = 0;
    return key->nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), event, &result);
  };
  EXPECT_FALSE(press(0));  // F8 alone is not the hot key
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(press(4 | 16));  // Ctrl with Num Lock
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(press(4));
  EXPECT_TRUE(w->isVisible());
  w->close();
  EXPECT_FALSE(key->isRegistered());
}

}  // namespace
