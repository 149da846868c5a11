#pragma once
// The window's controls, built from the control table (profile/form_controls.h):
// a frame per group, a row per control or shared with the previous one, each
// control with its tooltip and its companion (track bar or button); and the
// values moving between the widgets and the form model.
#include <vector>

#include "profile/form_controls.h"

class QWidget;

namespace pix {

class FormModel;

class FormPage {
public:
    // Builds every control of the table into page, at its initial value.
    explicit FormPage(QWidget* page);

    // The widget editing the key (null for a key the window does not show),
    // and the track bar or button beside it.
    QWidget* control(Key key) const;
    QWidget* companion(Key key) const;
    template <class W>
    W* control(Key key) const {
        return dynamic_cast<W*>(control(key));
    }
    template <class W>
    W* companion(Key key) const {
        return dynamic_cast<W*>(companion(key));
    }

    void toModel(FormModel& model) const;
    // Shows the model's values; the track bars follow their edits last, as a
    // load moves them.
    void fromModel(const FormModel& model);

private:
    struct Bound {
        const FormControl* control;
        QWidget* widget;
        QWidget* companion;
    };
    const Bound* find(Key key) const;

    std::vector<Bound> bound_;
};

}  // namespace pix
