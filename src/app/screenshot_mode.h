#pragma once
// A hidden option for the documentation: "--screenshot DIR [MODE]" writes
// pictures of the window as the display draws them into DIR, then ends the
// program. MODE "window" (the default): the window and the About box; "run":
// the window while Test Now works, its progress shown (the run is then
// stopped); "failed": the window after a timer run that failed; "inplace":
// the question Test Now asks before it would replace originals; "result":
// Test Now's result box; "preview": the window once its preview is shown.
#include <QString>

namespace pix {

class ConfigWindow;

void takeScreenshots(ConfigWindow& form, const QString& dir, const QString& mode);

}  // namespace pix
