#pragma once
// What each profile key means to a person writing a profile by hand: the
// value a run takes when the key has no line, and a one-line explanation.
// `pixmarsh-cli init` builds its commented profile from this table.
#include "profile/profile_keys.h"

namespace pix {

struct KeyHelp {
    Key key;
    // The value shown on the key's commented line: what a run takes when the
    // line is absent. Empty where that is no text (the explanation says it).
    const char* shown;
    const char* explanation;
};

const KeyHelp& keyHelp(Key key);

// How a key's line is written by hand.
enum class LineShape {
    Value,  // key="value"
    Flag,   // the bare key, on when present
    Pair,   // key=true or key=false
};
LineShape lineShape(Key key);

}  // namespace pix
