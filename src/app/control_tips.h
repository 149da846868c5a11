#pragma once
// The plain-words tooltips of the configuration window's controls.
class QWidget;

namespace pix {

// Gives every control of the window (found by its object name) its tooltip.
void setControlTips(QWidget* window);

}  // namespace pix
