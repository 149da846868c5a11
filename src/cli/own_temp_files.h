#pragma once
// The temporary files this process is writing, for a run that is abandoned
// at a stop signal: their outputs never took their place, so the half-written
// bytes go too instead of waiting for a later run to clear them.
#include <cstddef>

namespace pix {

// Removes the temporary output files (see temporaryFileName) that this
// process holds open; returns how many went.
size_t removeOwnTemporaryFiles();

}  // namespace pix
