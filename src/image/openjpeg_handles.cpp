/*
 * Turns an OpenJPEG message, null included, into text without trailing newlines or spaces.
 */
#include "image/openjpeg_handles.h"

namespace pix {

std::string openJpegMessage(const char* msg) {
    std::string text = msg ? msg : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace pix
