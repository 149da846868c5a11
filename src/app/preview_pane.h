#pragma once
// PreviewPane: one picture of the folder (the first the scan finds, or one the
// user picks or drops) converted with the settings on screen, shown beside
// its original, with the sizes before and after. The conversion runs on a
// thread of the pane's own through the engine's preview, which writes
// nothing; a newer request drops an older one still working.
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/preview_view.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace pix {

// What a preview converts: the form's profile lines and where its files are.
struct PreviewRequest {
    std::vector<std::string> lines;
    QString folder;  // the folder to scan, ending with "/"
    QString mask;
    bool recursive = false;
};

// What the last preview shown found.
struct PreviewFacts {
    QString file;    // the picture converted
    QString output;  // where a run writes it
    QString road;    // "encoded", "copied" or "kept input"
    QString message; // why there is no output; empty when there is one
    QSize inputSize, outputSize;
    qint64 inputBytes = 0, outputBytes = 0;
};

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;  // drops the preview at work and waits for its thread

    // Starts a preview of the request; returns its generation.
    quint64 request(const PreviewRequest& request);
    // The picture to convert; empty: the first of the folder.
    void setPicked(const QString& path);
    const QString& picked() const { return picked_; }
    const PreviewFacts& facts() const { return facts_; }
    QSize sizeHint() const override { return {420, 400}; }

    QLabel* fileLabel = nullptr;
    QPushButton* chooseButton = nullptr;
    QComboBox* modeBox = nullptr;
    PreviewView* view = nullptr;
    QLabel* sizes = nullptr;

signals:
    void previewShown(quint64 generation);
    // A preview dropped because a newer one was asked for.
    void previewDropped(quint64 generation);
    // The user picked or dropped a picture.
    void pickedChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Result;
    // On the pane's thread: finds the picture and converts it.
    static void convertFor(Result& r, const PreviewRequest& request, const QString& picked,
                           const std::function<bool()>& stale);
    void deliver(const Result& result);

    QThreadPool thread_;
    std::atomic<quint64> generation_{0};
    QString picked_;
    PreviewFacts facts_;
};

}  // namespace pix
