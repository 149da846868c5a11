#include "engine/steps.h"
#include "imageops/caption.h"
#include "profile/text.h"

namespace pix {

// Every key is read as the step runs; the size is read (and may fail its
// number test) before anything is drawn.
void captionStep(const EngineProfile& profile, Image& img) {
    const std::string text = profile.valueOf(Key::TextCaption, "");
    CaptionStyle style;
    style.face = profile.valueOf(Key::TextFont, "Arial");  // "textfont=" keeps the default face
    style.colour = hexColour(profile.valueOf(Key::TextColor, "FFFFFF"));
    style.points = profile.number(Key::TextSize, "8");
    style.alignment = profile.valueOf(Key::TextAlignment, "");
    drawCaption(img, text, style);
}

}  // namespace pix
