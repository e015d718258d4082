#pragma once
// The checks a command makes before it opens anything: none, a right of the
// user's rights group ("您无权进行此操作。"), or administrators only ("只有管理员
// 可以进行此操作。", a self-closing box unless the caller asks otherwise).

#include <QString>

class QWidget;

namespace vm {

extern const QString kAdministratorsOnly;

// True for an administrator; otherwise says so and returns false.
bool RequireAdministrator(QWidget* parent, bool selfClosing = true);

struct CommandGate {
  enum class Kind { None, Right, Administrator };
  Kind kind = Kind::None;
  int right = 0;  // the right's category for Kind::Right

  static CommandGate none() { return {}; }
  static CommandGate rightNo(int category) { return {Kind::Right, category}; }
  static CommandGate administrator() { return {Kind::Administrator, 0}; }
};

// The gate's check for the logged-in user, with its message on refusal.
bool PassesGate(const CommandGate& gate, QWidget* parent);

}  // namespace vm
