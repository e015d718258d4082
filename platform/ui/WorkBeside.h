#pragma once
// Work the window waits for, run on a worker thread with a database
// connection of its own while the window's event loop keeps painting and
// showing progress (with the busy cursor). Input meanwhile is never lost:
// the stop keys, Escape and Ctrl+T ("停止"), request the stop, which
// interrupts the statement running at the moment; a click on a control
// that asks for it (SetClickStopsWorkBeside: another node of the group
// tree, a pinyin tab) stops the work too and is delivered once it has
// ended, so the control does what was clicked; every other key press,
// click and turn of the wheel waits and is delivered after the work, in
// its order.

#include "platform/database/Database.h"
#include "platform/database/StatementStop.h"
#include "platform/database/WaitBeside.h"

#include <QObject>
#include <QString>

class QPoint;
class QThreadPool;
class QWidget;

#include <functional>
#include <memory>

namespace vm {

class ConnectionAhead;
class ServerWatch;

// Runs `work` on a connection opened with `settings` on a worker thread and
// returns once it has ended and the connection is closed. `control` is no longer used (a stop needs no
// connection of the caller's: platform/database/CancelHandle.h). `stop` is attached
// to the worker's connection for the run. Returns false with *error set
// when the connection cannot be opened; what `work` does about its errors
// is its own affair. The mouse still reaches `stopButton` (a window's own
// stop button) while other input is held back.
bool RunBeside(const ConnectionSettings& settings, Database* control, StatementStop& stop,
               const std::function<void(Database&)>& work, QString* error = nullptr, QWidget* stopButton = nullptr);
// The same on the connection `worker` opened ahead (the settings' way opens
// one this way too). Once per `worker`.
bool RunBeside(ConnectionAhead& worker, Database* control, StatementStop& stop,
               const std::function<void(Database&)>& work, QString* error = nullptr, QWidget* stopButton = nullptr);

// A command that asks the user before its work runs beside the window: the
// worker's connection logs in while the question is shown (`ask`: true to
// go on), and the command's time holds no log-in. The connection, for
// RunBeside, when the answer is to go on; otherwise null, and it closes on
// its own thread, unwaited. A failed log-in is said by RunBeside, as ever.
std::unique_ptr<ConnectionAhead> AskBeforeBeside(const ConnectionSettings& settings, const std::function<bool()>& ask);

// A click on `widget` (or inside it) while work runs beside the window
// stops that work, where `stops` (given the click's position in `widget`)
// agrees or is not given; the click is then delivered once the work has
// ended. For as long as the widget lives.
void SetClickStopsWorkBeside(QWidget* widget, std::function<bool(const QPoint& pos)> stops = {});

// How long the GUI thread waits for work run beside before it turns its
// loop (and shows the busy cursor): most work ends within it.
inline constexpr int kBesideQuickMs = 15;
// How old a turn of the loop may be and still wait quickly: a command that
// calls the engine several times in a row (a line of the log, a cursor
// closed, the first rows read again), or works a while before it calls,
// would otherwise hold the window for the sum of it all. Once the turn is
// this old (TurnClock.h: its own work and its waits alike), the next wait
// turns the loop at once; the next turn starts afresh.
inline constexpr int kTurnQuickMs = 20;

// Work the window's thread waits for, beside its loop.
struct HeldRun {
  std::function<void()> body;     // run once on a worker thread
  std::function<void()> onStop;   // the user asked to stop (on this thread)
  QWidget* stopButton = nullptr;  // the window's own stop button, which the mouse still reaches
  int quickMs = kBesideQuickMs;
  // The statements whose silence the window shows (the body's statements
  // on servers join it by themselves), and what it then says.
  ServerWatch* watch = nullptr;
  QString waitText;
  // One call into the engine (ServerWaits.h): the panel shows once it has
  // run a while, with its own stop button, and the loop's timers wait.
  bool oneCall = false;
  QThreadPool* pool = nullptr;  // where the body runs; null: a thread of its own
  // False: input goes to the windows as usual (a modal window whose own
  // stop asks first); only the stop keys are taken.
  bool holdInput = true;
};
// Runs it and returns once the body has ended; true when the user stopped.
bool RunHeld(const HeldRun& run);

// While it lives, RunWaited (platform/database/WaitBeside.h) runs its work beside
// the event loop of the GUI thread, input held back and the stop keys
// interrupting: a window makes one around the openings it lets the user
// stop. The runner before it is back afterwards. `quickMs`: the wait
// before the loop turns.
class BesideOpenings {
 public:
  explicit BesideOpenings(int quickMs = kBesideQuickMs);
  ~BesideOpenings();
  BesideOpenings(const BesideOpenings&) = delete;
  BesideOpenings& operator=(const BesideOpenings&) = delete;

 private:
  BesideRunner m_previous;
};

// A progress report of the worker, handed to `onGui` on `context`'s
// thread; reports that pile up while the thread is busy are merged into
// the newest.
std::function<void(int, int)> ProgressOnGui(QObject* context, std::function<void(int done, int total)> onGui);

}  // namespace vm
