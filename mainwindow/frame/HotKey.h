#pragma once
// A global hot key: a key combination that reaches the program whichever
// window has the focus. On X11 the key is grabbed on the root window through
// xcb; on other platforms (Wayland, offscreen, a build without xcb)
// registration fails quietly and the key does nothing.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <vector>

namespace vm {

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit GlobalHotKey(QObject* parent = nullptr);
  ~GlobalHotKey() override;

  // Grabs `key` (one of Qt::Key_F1 .. Qt::Key_F12) with `modifiers`
  // (Control, Shift, Alt). Replaces an earlier registration. False when the
  // platform has no global keys or another program holds the combination.
  bool registerHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key);
  void unregisterHotKey();
  bool isRegistered() const { return !m_grabbed.empty(); }
  const std::vector<quint8>& keyCodes() const { return m_grabbed; }
  quint16 modifierMask() const { return m_modifiers; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // The X11 modifier mask of Qt's modifiers (Control 4, Shift 1, Alt/Mod1 8).
  static quint16 x11Modifiers(Qt::KeyboardModifiers modifiers);
  // The X keysym of a function key; 0 for any other key.
  static quint32 functionKeySym(Qt::Key key);
  // Whether a key press with this X state and key code is the hot key:
  // the lock modifiers (Caps Lock, Num Lock) are ignored.
  static bool matches(quint16 state, quint8 keyCode, quint16 wantedModifiers, const std::vector<quint8>& keyCodes);

 signals:
  void activated();

 private:
  std::vector<quint8> m_grabbed;  // key codes grabbed on the root window
  quint16 m_modifiers = 0;
  bool m_filterInstalled = false;
};

}  // namespace vm
