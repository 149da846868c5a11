/*
 * Keeps each preset as NAME.ini in folder_. Every call reaches its file through pathOf, which
 * joins the folder, the name and ".ini" with no checks, so nameProblem holds the rules that make a
 * name one plain file there. names lists what is on disk, and installShipped seeds the folder only
 * while it is absent.
 */
#include "app/preset_store.h"

#include <QCollator>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/user_folders.h"
#include "image/error.h"
#include "profile/profile_file.h"

namespace pix {

namespace {

std::string ss(const QString& s) { return s.toStdString(); }

// A file name holds at most 255 bytes.
constexpr int kMaxNameBytes = 255 - 4;  // room for ".ini"

}  // namespace

QStringList PresetStore::names() const {
    QStringList found;
    // completeBaseName drops only the last suffix, so "web.small.ini" lists as "web.small".
    for (const QFileInfo& info : QDir(folder_).entryInfoList({"*.ini"}, QDir::Files | QDir::Readable))
        found << info.completeBaseName();
    QCollator order;
    // Numeric mode puts "Preset 2" before "Preset 10"; case-insensitivity puts "apple" beside
    // "Apple".
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(found.begin(), found.end(), order);
    return found;
}

bool PresetStore::contains(const QString& name) const { return QFileInfo(pathOf(name)).isFile(); }

QString PresetStore::nameProblem(const QString& name) {
    // The checks run in order and the first one broken is the one reported.
    if (name.trimmed().isEmpty()) return tr("A preset needs a name.");
    if (name != name.trimmed()) return tr("A preset's name cannot begin or end with a space.");
    if (name.contains('/')) return tr("A preset's name cannot contain \"/\": it is the name of a file.");
    if (name.startsWith('.')) return tr("A preset's name cannot begin with \".\": its file would be hidden.");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return tr("A preset's name cannot contain control characters.");
    // Counted in UTF-8 bytes, not characters: 126 two-byte letters make 252 bytes, one too many.
    if (name.toUtf8().size() > kMaxNameBytes) return tr("This name is too long for a file name.");
    return {};
}

bool PresetStore::installShipped(const QString& shippedFolder) const {
    // Only a missing folder is filled, so presets the user later deletes are not brought back.
    if (QFileInfo::exists(folder_)) return false;
    const QFileInfoList shipped = QDir(shippedFolder).entryInfoList({"*.ini"}, QDir::Files);
    if (shipped.isEmpty()) return false;
    // A file path inside folder_ is given, as save gives pathOf, so the folders made reach folder_
    // itself.
    createFoldersFor(ss(folder_ + "x"));
    bool copied = false;
    // True when at least one copy succeeds; QFile::copy leaves an existing target file untouched.
    for (const QFileInfo& info : shipped) copied |= QFile::copy(info.absoluteFilePath(), folder_ + info.fileName());
    return copied;
}

std::vector<std::string> PresetStore::lines(const QString& name) const {
    std::vector<std::string> lines;
    // A file that cannot be read becomes an Error naming its path.
    if (!readProfileFile(ss(pathOf(name)), lines)) throw Error(msgCannotOpen(ss(pathOf(name))));
    return lines;
}

void PresetStore::save(const QString& name, const std::vector<std::string>& lines) const {
    createFoldersFor(ss(pathOf(name)));
    writeProfileFile(ss(pathOf(name)), lines);
}

bool PresetStore::rename(const QString& from, const QString& to) const {
    // False also when a preset named to already exists, since QFile::rename does not replace a
    // file.
    return QFile::rename(pathOf(from), pathOf(to));
}

bool PresetStore::remove(const QString& name) const { return QFile::remove(pathOf(name)); }

}  // namespace pix
