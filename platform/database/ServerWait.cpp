/*
 * Keeps, per thread, the watch its statements report to and the wait text and unbounded flag the
 * window shows, each saved and restored by its scope so scopes nest. One waiter serves the
 * process, tied to the thread that installed it. A watch holds its links weakly, so links that
 * have ended simply drop out when read.
 */
#include "platform/database/ServerWait.h"

#include "platform/database/ServerLink.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace vm {

namespace {

thread_local ServerWatch* currentWatch = nullptr;
// Allocated on first use and kept for the thread's life; a null or empty text both give the
// default.
thread_local QString* currentText = nullptr;  // null: the default
thread_local bool currentUnbounded = false;
thread_local bool unreadDuringWait = false;

struct Waiter {
  std::mutex mutex;
  ServerWaiter waiter;
  std::thread::id thread;
};

Waiter& waiterState() {
  static Waiter* state = new Waiter;  // used until the process ends
  return *state;
}

}  // namespace

void ServerWatch::add(const std::shared_ptr<ServerLink>& link) {
  if (!link) return;
  std::lock_guard lock(m_mutex);
  // A link already known is not added twice; expired entries are never removed, only skipped by
  // links().
  for (const std::weak_ptr<ServerLink>& known : m_links)
    if (known.lock() == link) return;
  m_links.push_back(link);
}

// Copies the live links under the lock, so callers use them without holding the watch's mutex.
std::vector<std::shared_ptr<ServerLink>> ServerWatch::links() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::shared_ptr<ServerLink>> alive;
  for (const std::weak_ptr<ServerLink>& link : m_links)
    if (std::shared_ptr<ServerLink> l = link.lock()) alive.push_back(std::move(l));
  return alive;
}

qint64 ServerWatch::silentMs() const {
  qint64 longest = 0;
  for (const auto& link : links()) longest = std::max(longest, link->silentMs());
  return longest;
}

void ServerWatch::requestCancel() {
  // A cancel that reaches an idle session is dropped by the server.
  for (const auto& link : links()) link->requestCancel();
}

void ServerWatch::giveUp(const QString& words) {
  // Only links waiting now are given up; the watch's idle connections stay open.
  for (const auto& link : links())
    if (link->silentMs() > 0) link->giveUp(words);
}

ServerWatch* CurrentServerWatch() { return currentWatch; }

ServerWatchScope::ServerWatchScope(ServerWatch* watch) : m_previous(currentWatch) { currentWatch = watch; }

ServerWatchScope::~ServerWatchScope() { currentWatch = m_previous; }

ServerWaitText::ServerWaitText(const QString& text, bool unbounded)
    : m_previousText(currentText ? *currentText : QString()), m_previousUnbounded(currentUnbounded) {
  if (!currentText) currentText = new QString;
  *currentText = text;
  currentUnbounded = unbounded;
}

ServerWaitText::~ServerWaitText() {
  *currentText = m_previousText;
  currentUnbounded = m_previousUnbounded;
}

QString DefaultServerWaitText() { return QStringLiteral("正在等待数据库服务器…（Esc 停止）"); }

QString CurrentServerWaitText() {
  return currentText && !currentText->isEmpty() ? *currentText : DefaultServerWaitText();
}

bool CurrentServerWaitUnbounded() { return currentUnbounded; }

void NoteUnreadDuringWait() { unreadDuringWait = true; }

// The flag is read and cleared at once, so each noted wait reports true once.
bool TakeUnreadDuringWait() { return std::exchange(unreadDuringWait, false); }

void SetServerWaiter(ServerWaiter waiter) {
  Waiter& state = waiterState();
  std::lock_guard lock(state.mutex);
  state.waiter = std::move(waiter);
  state.thread = std::this_thread::get_id();
}

bool ServerWaiterApplies() {
  Waiter& state = waiterState();
  std::lock_guard lock(state.mutex);
  return state.waiter && state.thread == std::this_thread::get_id();
}

bool WaitForServer(const ServerCall& call) {
  ServerWaiter waiter;
  {
    Waiter& state = waiterState();
    std::lock_guard lock(state.mutex);
    // Copied under the lock and run after it is released, so the waiter may itself call
    // ServerWaiterApplies or SetServerWaiter without blocking on this mutex.
    if (state.waiter && state.thread == std::this_thread::get_id()) waiter = state.waiter;
  }
  if (!waiter) {
    // Run in place, the call cannot be stopped from the window, so it reports false.
    call.run();
    return false;
  }
  return waiter(call);
}

}  // namespace vm
