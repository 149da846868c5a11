#include "app/screenshot_mode.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>

#include "app/about_dialog.h"
#include "app/config_window.h"
#include "app/preview_pane.h"
#include "app/scheduler.h"

namespace pix {

namespace {

void save(QWidget* w, const QString& dir, const char* name) { w->grab().save(QDir(dir).filePath(name)); }

// The next modal box that opens is pictured, closed, and the program ends.
void grabNextBox(ConfigWindow* f, const QString& dir, const char* name) {
    auto* poll = new QTimer(f);
    QObject::connect(poll, &QTimer::timeout, f, [poll, dir, name] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        QTimer::singleShot(300, box, [box, dir, name] {
            save(box, dir, name);
            box->reject();
            QApplication::exit(0);  // leaves the box's own event loop too
        });
    });
    poll->start(100);
}

}  // namespace

void takeScreenshots(ConfigWindow& form, const QString& dir, const QString& mode) {
    ConfigWindow* f = &form;
    if (mode == "run") {
        // Once a few files are done, while the others are at work.
        QObject::connect(&form.scheduler(), &Scheduler::progress, f, [f, dir](qint64 done, qint64) {
            if (done != 3) return;
            QTimer::singleShot(200, f, [f, dir] {
                save(f, dir, "pixmarsh-run.png");
                f->scheduler().stopRun();
                // Polled: the end of the run opens Test Now's box, whose own
                // event loop the program's end must also leave.
                auto* poll = new QTimer(f);
                QObject::connect(poll, &QTimer::timeout, f, [f] {
                    if (!f->isRunning()) QApplication::exit(0);
                });
                poll->start(100);
            });
        });
        QTimer::singleShot(800, f, [f] { f->testNow(); });
        return;
    }
    if (mode == "inplace" || mode == "result") {
        grabNextBox(f, dir, mode == "inplace" ? "pixmarsh-inplace.png" : "pixmarsh-result.png");
        QTimer::singleShot(800, f, [f] { f->testNow(); });
        return;
    }
    if (mode == "preview") {
        // Once the preview of the folder's first picture is shown.
        QObject::connect(&form.preview(), &PreviewPane::previewShown, f, [f, dir] {
            QTimer::singleShot(300, f, [f, dir] {
                save(f, dir, "pixmarsh-preview.png");
                QApplication::exit(0);
            });
        });
        return;
    }
    if (mode == "failed") {
        QObject::connect(&form.scheduler(), &Scheduler::runEnded, f, [f, dir] {
            QTimer::singleShot(300, f, [f, dir] {
                save(f, dir, "pixmarsh-failed.png");
                QApplication::exit(0);
            });
        });
        QTimer::singleShot(800, f, [f] { f->scheduler().startRun(RunKind::Timer, false); });
        return;
    }
    QTimer::singleShot(800, f, [f, dir] {
        save(f, dir, "pixmarsh-window.png");
        f->showAbout();
        QTimer::singleShot(500, f, [f, dir] {
            save(f->aboutDialog(), dir, "pixmarsh-about.png");
            QApplication::exit(0);
        });
    });
}

}  // namespace pix
