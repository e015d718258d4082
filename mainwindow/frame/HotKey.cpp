/*
 * Grabs one function-key combination on the X11 root window, so it fires activated() even when the
 * application has no focus. registerHotKey drops any earlier grab, turns the Qt key into an F-key
 * keysym, finds every key code that carries it and grabs each one under four lock variants.
 * nativeEventFilter then compares key presses with the saved modifiers and codes. Without XCB
 * support registration always fails and no event is consumed; the destructor ungrabs and removes
 * the filter.
 */
#include "mainwindow/frame/HotKey.h"

#include <QCoreApplication>
#include <QGuiApplication>

#ifdef VM_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vm {

namespace {

constexpr quint16 kShiftMask = 1;
constexpr quint16 kLockMask = 2;
constexpr quint16 kControlMask = 4;
constexpr quint16 kMod1Mask = 8;   // Alt
constexpr quint16 kMod2Mask = 16;  // Num Lock on most servers
// Caps Lock and Num Lock are left out of the mask, so a press matches whatever their state.
constexpr quint16 kRelevantMask = kShiftMask | kControlMask | kMod1Mask | 64 /* Super */;
constexpr quint32 kKeySymF1 = 0xffbe;

#ifdef VM_HAVE_XCB
xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  // The first screen's root, or 0 when the setup lists none, which registerHotKey treats as a
  // failure.
  return it.rem ? it.data->root : 0;
}

// Every key code whose first keysym is `sym`.
std::vector<quint8> keyCodesOf(xcb_connection_t* c, quint32 sym) {
  std::vector<quint8> codes;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  // One request covers the whole key-code range, and the keysyms come back as perCode entries for
  // each code, in order.
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<quint8>(count)), nullptr);
  if (!reply) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int perCode = reply->keysyms_per_keycode;
  // Only the first keysym of each code is compared, e.g. entries 0, 4, 8 with four per code; a
  // perCode of 0 yields no codes.
  for (int i = 0; i < count && perCode > 0; ++i) {
    if (syms[i * perCode] == sym) codes.push_back(static_cast<quint8>(first + i));
  }
  // The reply is allocated by XCB and released with free.
  free(reply);
  return codes;
}
#endif

// The lock-modifier variants a grab must cover so the key works with Caps
// Lock or Num Lock on.
const quint16 kLockVariants[] = {0, kLockMask, kMod2Mask, kLockMask | kMod2Mask};

}  // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey() {
  unregisterHotKey();
  if (m_filterInstalled && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

quint16 GlobalHotKey::x11Modifiers(Qt::KeyboardModifiers modifiers) {
  quint16 mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= kControlMask;
  if (modifiers & Qt::ShiftModifier) mask |= kShiftMask;
  if (modifiers & Qt::AltModifier) mask |= kMod1Mask;
  return mask;
}

quint32 GlobalHotKey::functionKeySym(Qt::Key key) {
  if (key < Qt::Key_F1 || key > Qt::Key_F12) return 0;
  // The keysyms of F1 to F12 are consecutive, as are Qt's keys, so F5 gives kKeySymF1 + 4.
  return kKeySymF1 + static_cast<quint32>(key - Qt::Key_F1);
}

bool GlobalHotKey::matches(quint16 state, quint8 keyCode, quint16 wantedModifiers,
                           const std::vector<quint8>& keyCodes) {
  // Shift, Control, Alt and Super must equal the wanted set exactly: Control+Shift does not match
  // a Control-only grab.
  if ((state & kRelevantMask) != wantedModifiers) return false;
  for (quint8 code : keyCodes)
    if (code == keyCode) return true;
  return false;
}

bool GlobalHotKey::registerHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) {
  // Any earlier grab is released first, so a failed call leaves no key grabbed.
  unregisterHotKey();
  const quint32 sym = functionKeySym(key);
  // Only F1 to F12 are accepted; any other key fails before X is contacted.
  if (sym == 0) return false;
#ifdef VM_HAVE_XCB
  xcb_connection_t* c = x11Connection();
  if (!c) return false;
  const xcb_window_t root = rootWindow(c);
  if (!root) return false;
  const std::vector<quint8> codes = keyCodesOf(c, sym);
  m_modifiers = x11Modifiers(modifiers);
  bool refused = false;
  for (quint8 code : codes) {
    for (quint16 lock : kLockVariants) {
      // The checked request with xcb_request_check waits for the server's answer, so a refusal is
      // known here.
      xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, static_cast<quint16>(m_modifiers | lock), code,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
      if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        refused = true;  // another program holds the combination
        free(error);
      }
    }
    // Codes are recorded even when refused, so unregisterHotKey also releases the variants that
    // did succeed.
    m_grabbed.push_back(code);
  }
  xcb_flush(c);
  // A single refused variant fails the whole registration.
  if (refused || m_grabbed.empty()) {
    unregisterHotKey();
    return false;
  }
  // The filter is installed once and stays until destruction.
  if (!m_filterInstalled) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filterInstalled = true;
  }
  return true;
#else
  Q_UNUSED(modifiers);
  return false;
#endif
}

void GlobalHotKey::unregisterHotKey() {
#ifdef VM_HAVE_XCB
  if (!m_grabbed.empty()) {
    if (xcb_connection_t* c = x11Connection()) {
      const xcb_window_t root = rootWindow(c);
      for (quint8 code : m_grabbed)
        for (quint16 lock : kLockVariants) xcb_ungrab_key(c, code, root, static_cast<quint16>(m_modifiers | lock));
      xcb_flush(c);
    }
  }
#endif
  m_grabbed.clear();
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  Q_UNUSED(result);
#ifdef VM_HAVE_XCB
  if (m_grabbed.empty() || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks events sent by other clients, and masking it lets those presses count too.
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
  // Returning true consumes the press, so it goes no further in the application.
  if (!matches(press->state, press->detail, m_modifiers, m_grabbed)) return false;
  emit activated();
  return true;
#else
  Q_UNUSED(eventType);
  Q_UNUSED(message);
  return false;
#endif
}

}  // namespace vm
