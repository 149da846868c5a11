#pragma once
// The run's part of the window's status bar: the product information while
// no run has been made, a progress bar and "n of N" while a run works, then
// the run's result, or its failure in red, until the next run.
#include <QCoreApplication>
#include <QString>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace pix {

struct RunReport;

class RunStatus {
    Q_DECLARE_TR_FUNCTIONS(pix::RunStatus)
public:
    // Adds its widgets to the status bar; productInfo is shown until the first run.
    RunStatus(QStatusBar* bar, const QString& productInfo);

    void started();
    void progressed(qint64 done, qint64 count);
    void ended(const RunReport& report);

    QProgressBar* progress = nullptr;
    QLabel* count = nullptr;
    QLabel* result = nullptr;

private:
    QLabel* productInfo_ = nullptr;
};

}  // namespace pix
