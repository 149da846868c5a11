#pragma once
// The tray icon's tooltip: the scheduler's state.
#include <QCoreApplication>

namespace pix {

inline constexpr const char* kTooltipTimerOff = QT_TRANSLATE_NOOP("pix::Scheduler", "Pixmarsh [Timer Off]");
inline constexpr const char* kTooltipTimerOn = QT_TRANSLATE_NOOP("pix::Scheduler", "Pixmarsh [Timer On]");
inline constexpr const char* kTooltipProcessing = QT_TRANSLATE_NOOP("pix::Scheduler", "Pixmarsh [Processing]");

}  // namespace pix
