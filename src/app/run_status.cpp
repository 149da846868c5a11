/*
 * Shows a run's state in the status bar: product information before any run, a progress bar and
 * count during a run, and the result afterwards. Calls are expected in the order started,
 * progressed (any number of times), then ended for each run. The product label is hidden at the
 * first run and never shown again.
 */
#include "app/run_status.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

#include "app/run_report.h"

namespace pix {

namespace {
// QProgressBar takes int, so counts above INT32_MAX are capped. Done and total are capped alike,
// so a full run still shows a full bar.
int clampToInt(qint64 n) { return int(std::min<qint64>(n, INT32_MAX)); }
}  // namespace

RunStatus::RunStatus(QStatusBar* bar, const QString& productInfo) {
    productInfo_ = new QLabel(productInfo, bar);
    productInfo_->setObjectName("productInfo");
    bar->addWidget(productInfo_, 1);
    result = new QLabel(bar);
    result->setObjectName("runResult");
    result->hide();
    bar->addWidget(result, 1);
    progress = new QProgressBar(bar);
    progress->setObjectName("runProgress");
    progress->setMaximumWidth(160);
    progress->setTextVisible(false);
    progress->hide();
    bar->addPermanentWidget(progress);
    count = new QLabel(bar);
    count->setObjectName("runCount");
    count->hide();
    bar->addPermanentWidget(count);
}

void RunStatus::started() {
    productInfo_->hide();
    result->clear();
    result->hide();
    // A range of 0 to 0 gives the busy animation.
    progress->setRange(0, 0);  // busy until the scan's files are counted
    progress->show();
    count->clear();
    count->show();
}

void RunStatus::progressed(qint64 done, qint64 total) {
    // A total of 0 while the folder is scanned leaves the bar busy.
    if (total <= 0) return;
    progress->setRange(0, clampToInt(total));
    progress->setValue(clampToInt(done));
    // The count text uses the uncapped numbers.
    count->setText(tr("%1 of %2").arg(done).arg(total));
}

void RunStatus::ended(const RunReport& report) {
    progress->hide();
    count->hide();
    if (report.ok()) {
        result->setText(report.stopped ? tr("Last run: stopped, %1").arg(report.countsText())
                                       : tr("Last run: %1").arg(report.countsText()));
        // Clearing the style drops the red left by an earlier failed run.
        result->setStyleSheet({});
    } else {
        result->setText(tr("Last run failed: %1").arg(report.failureText()));
        result->setStyleSheet("color: #b00000;");
    }
    // The tooltip repeats the whole text for when the label is too narrow to show it.
    result->setToolTip(result->text());
    result->show();
}

}  // namespace pix
