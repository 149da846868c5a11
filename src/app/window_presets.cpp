// The window's presets: the bar above the controls (the list, Save as
// preset…, Rename, Delete, Make Default), the same in the Presets menu, and
// the list in the tray menu.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

#include "app/config_window.h"
#include "app/form_page.h"
#include "profile/presets.h"

namespace pix {

// presetBox reacts to activated, which fires only on the user's choice, so listPresets filling and
// selecting the box does not load a preset again.
void ConfigWindow::buildPresetBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 2);
    auto* label = new QLabel(tr("&Preset:"), bar);
    presetBox = new QComboBox(bar);
    presetBox->setObjectName("presetBox");
    presetBox->setPlaceholderText(tr("Choose a preset"));
    presetBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    presetBox->setMinimumContentsLength(16);
    presetBox->setToolTip(tr("Show a preset's settings in the form. The folder, the mask and the interval stay; "
                             "the timer goes on running the default profile until you save or make one default."));
    label->setBuddy(presetBox);
    row->addWidget(label);
    row->addWidget(presetBox);
    connect(presetBox, &QComboBox::activated, this, [this](int index) { choosePreset(presetBox->itemText(index)); });

    // Like the menu helper, but the texts come already translated and each action also gets a tool
    // button in the row. buildPresetMenus puts the same actions in the Presets menu, so a button
    // and its menu item share one enabled state.
    auto command = [this, bar, row](const char* name, const QString& text, const QString& tip, void (ConfigWindow::*handler)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        auto* button = new QToolButton(bar);
        button->setDefaultAction(a);
        row->addWidget(button);
        return a;
    };
    savePresetAction = command("savePresetAction", tr("Save as Preset\u2026"),
                               tr("Save the settings on screen as a new preset."), &ConfigWindow::savePresetAs);
    renamePresetAction = command("renamePresetAction", tr("Rename\u2026"), tr("Give the chosen preset another name."),
                                 &ConfigWindow::renamePreset);
    deletePresetAction = command("deletePresetAction", tr("Delete"), tr("Delete the chosen preset's file."),
                                 &ConfigWindow::deletePreset);
    makeDefaultAction = command("makeDefaultAction", tr("Make Default"),
                                tr("Save the chosen preset, with the folder on screen, as the default profile: "
                                   "what Test Now and the timer run."),
                                &ConfigWindow::makePresetDefault);
    row->addStretch(1);
    auto* preview = new QToolButton(bar);
    preview->setObjectName("previewButton");
    // previewAction is created by buildPreview, which has to run before this.
    preview->setDefaultAction(previewAction);
    row->addWidget(preview);
    listPresets();
}

void ConfigWindow::buildPresetMenus() {
    QMenu* menu = new QMenu(tr("P&resets"), this);
    menu->setObjectName("presetMenu");
    // actions().value(1) is the second entry of the menu bar, Help after buildMenus, so Presets
    // lands between File and Help; with fewer entries value() gives null and the menu is appended.
    menuBar()->insertMenu(menuBar()->actions().value(1), menu);
    menu->addActions({savePresetAction, renamePresetAction, deletePresetAction, makeDefaultAction});
    // The tray lists the presets after its own commands: choosing one shows the window with it.
    trayPresetMenu = new QMenu(tr("Presets"), this);
    trayPresetMenu->setObjectName("trayPresetMenu");
    scheduler_->menu()->addSeparator();
    scheduler_->menu()->addMenu(trayPresetMenu);
    // This second call, now that trayPresetMenu exists, fills the tray list that the call from
    // buildPresetBar skipped.
    listPresets();
}

void ConfigWindow::listPresets(const QString& select) {
    // The choice is read before clear() empties the box. A name no longer listed, say a deleted
    // preset, gives indexOf -1: the box shows its placeholder, and Rename, Delete and Make Default
    // are disabled.
    const QString chosen = select.isEmpty() ? chosenPreset() : select;
    const QStringList names = presets_.names();
    presetBox->clear();
    presetBox->addItems(names);
    presetBox->setCurrentIndex(int(names.indexOf(chosen)));
    const bool any = presetBox->currentIndex() >= 0;
    for (QAction* a : {renamePresetAction, deletePresetAction, makeDefaultAction}) a->setEnabled(any);
    if (!trayPresetMenu) return;
    // Rebuilt from nothing each time, so the tray has one entry per name; each entry captures its
    // name, not an index.
    trayPresetMenu->clear();
    for (const QString& name : names)
        connect(trayPresetMenu->addAction(name), &QAction::triggered, this, [this, name] {
            choosePreset(name);
            showWindow();
        });
    trayPresetMenu->setEnabled(!names.isEmpty());
}

// Empty before buildPresetBar has made the box.
QString ConfigWindow::chosenPreset() const { return presetBox ? presetBox->currentText() : QString(); }

bool ConfigWindow::choosePreset(const QString& name) {
    try {
        const std::vector<std::string> lines = presets_.lines(name);  // throws before any control changes
        // The screen is read into model_ first and the preset's lines are applied over it, so any
        // key the preset does not set keeps its value on screen.
        form_->toModel(model_);
        applyPresetLines(model_, lines);
        form_->fromModel(model_);
    } catch (const std::exception& e) {
        showError(e);
        listPresets();
        return false;
    }
    // Selects the name explicitly, since a choice from the tray has not touched the box.
    listPresets(name);
    statusBar()->showMessage(tr("Preset \"%1\" shown. The default profile is unchanged until you save it.").arg(name),
                             15000);
    return true;
}

void ConfigWindow::savePresetAs() {
    QString name = dialogs_->askText(this, tr("Save as Preset"), tr("Name of the new preset:"), chosenPreset());
    // Only a null string stops here; an empty one goes on to nameProblem.
    if (name.isNull()) return;
    if (const QString problem = PresetStore::nameProblem(name); !problem.isEmpty()) {
        dialogs_->error(this, problem);
        return;
    }
    if (presets_.contains(name) && !dialogs_->confirm(this, tr("A preset named \"%1\" exists. Replace it?").arg(name)))
        return;
    try {
        // What is saved is the form as shown, passed through withoutSourceLines, not the default
        // profile.
        presets_.save(name, withoutSourceLines(profileLines(shownModel())));
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    listPresets(name);
}

void ConfigWindow::renamePreset() {
    const QString from = chosenPreset();
    if (from.isEmpty()) return;
    const QString to = dialogs_->askText(this, tr("Rename Preset"), tr("New name of \"%1\":").arg(from), from);
    // A cancel or an unchanged name does nothing.
    if (to.isNull() || to == from) return;
    if (const QString problem = PresetStore::nameProblem(to); !problem.isEmpty()) {
        dialogs_->error(this, problem);
        return;
    }
    // A name differing only in letter case is the same file on some file systems: that one may pass.
    if (presets_.contains(to) && to.compare(from, Qt::CaseInsensitive) != 0) {
        dialogs_->error(this, tr("A preset named \"%1\" exists already.").arg(to));
        return;
    }
    if (!presets_.rename(from, to)) {
        dialogs_->error(this, tr("The preset could not be renamed in %1").arg(presets_.folder()));
        return;
    }
    listPresets(to);
}

void ConfigWindow::deletePreset() {
    const QString name = chosenPreset();
    if (name.isEmpty() || !dialogs_->confirm(this, tr("Delete the preset \"%1\"?").arg(name))) return;
    // listPresets runs either way: after a deletion the name is gone and the box shows no choice,
    // while after a failure it stays chosen.
    if (!presets_.remove(name)) dialogs_->error(this, tr("The preset could not be deleted from %1").arg(presets_.folder()));
    listPresets();
}

void ConfigWindow::makePresetDefault() {
    const QString name = chosenPreset();
    // The preset is applied to the form again first, so edits made since it was chosen are
    // replaced by its own values; what is then saved is the whole form, the folder on screen
    // included.
    if (name.isEmpty() || !choosePreset(name)) return;
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    statusBar()->showMessage(tr("Preset \"%1\" is now the default profile.").arg(name), 15000);
}

}  // namespace pix
