#pragma once
// The user's presets: one profile file per preset, "NAME.ini", in a folder of
// their own beside the default profile. The folder is filled with the presets
// shipped with the program the first time it is made.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace pix {

class PresetStore {
    Q_DECLARE_TR_FUNCTIONS(pix::PresetStore)
public:
    explicit PresetStore(const QString& folder) : folder_(folder) {}  // folder ends with "/"

    const QString& folder() const { return folder_; }
    // The presets' names, sorted as a person reads them.
    QStringList names() const;
    bool contains(const QString& name) const;
    QString pathOf(const QString& name) const { return folder_ + name + ".ini"; }

    // Why a name cannot be a preset's file name; empty when it can.
    static QString nameProblem(const QString& name);

    // When the folder does not exist yet: makes it and copies every preset
    // file of the shipped folder into it. False when nothing was copied.
    bool installShipped(const QString& shippedFolder) const;

    // Reading and writing throw the system's file errors; rename and remove
    // say whether they succeeded.
    std::vector<std::string> lines(const QString& name) const;
    void save(const QString& name, const std::vector<std::string>& lines) const;
    bool rename(const QString& from, const QString& to) const;
    bool remove(const QString& name) const;

private:
    QString folder_;
};

}  // namespace pix
