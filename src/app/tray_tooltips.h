#pragma once
// The tray icon's tooltip: the scheduler's state.
namespace pix {

inline constexpr const char* kTooltipTimerOff = "Pixmarsh [Timer Off]";
inline constexpr const char* kTooltipTimerOn = "Pixmarsh [Timer On]";
inline constexpr const char* kTooltipProcessing = "Pixmarsh [Processing]";

}  // namespace pix
