#pragma once
#include <QIcon>

namespace pix {
// The program's icon (tray, window, About box), drawn at sizes from 16 to 256 pixels.
QIcon pixmarshIcon();

// What the tray icon tells: the timer off, on, a run at work, the last run failed.
enum class TrayState { Idle, TimerOn, Running, Failed };
// The program's icon with a small badge in its lower right corner for the
// state: none when idle, green when the timer is on, blue while a run works,
// red with a bar when the last run failed.
QIcon trayStateIcon(TrayState state);
}  // namespace pix
