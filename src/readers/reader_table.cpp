// The extension table of the input formats: a format is one row here and one
// file of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "image/error.h"
#include "image/extension_list.h"
#include "readers/readers.h"

namespace pix {

namespace {

struct ReaderRow {
    const char* format;
    const char* extensions;  // ";"-separated, without dots
    ReadFn read;
};

constexpr ReaderRow kReaders[] = {
    {"JPEG", "JPG;JPEG;JPE;JIF", readJpeg},
    {"JPEG 2000 file", "JP2", readJp2},
    {"JPEG 2000 code stream", "J2K;JPC;J2C", readJ2k},
    {"GIF", "GIF", readGif},
    {"TIFF", "TIF;TIFF;FAX;G3N;G3F;XIF", readTiff},
    {"PNG", "PNG", readPng},
    {"BMP", "BMP;DIB;RLE", readBmp},
    {"PCX", "PCX", readPcx},
};

// Reads a whole regular file. The open never blocks (a FIFO or a device named
// like an image is refused, not waited on), and reading stops at the size the
// file had when opened, so a file still growing, or /dev/zero behind a link,
// cannot make the read endless.
bool readRegularFile(const std::string& path, std::vector<uint8_t>& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        data.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;  // the file shrank meanwhile: what is there is all there is
            done += size_t(n);
        }
        data.resize(done);
    }
    ::close(fd);
    return ok;
}

}  // namespace

ReadFn findReader(const std::string& path) {
    const std::string_view ext = pathExtension(path);
    for (const ReaderRow& row : kReaders)
        if (extensionListHas(row.extensions, ext)) return row.read;
    return nullptr;
}

bool loadImage(const std::string& path, Image& img) {
    const ReadFn read = findReader(path);
    if (!read) return false;
    std::vector<uint8_t> data;
    if (!readRegularFile(path, data)) throw Error(msgCannotOpen(path));
    img.params.resetMetadata();
    img.dataEndedEarly = false;
    try {
        read(data.data(), data.size(), img);
    } catch (const Error& e) {
        throw Error(path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw Error(path + ": not enough memory to decode the image");
    }
    if (img.xdpi < 2) img.xdpi = 300;
    if (img.ydpi < 2) img.ydpi = 300;
    img.params.horizontalDpi = img.xdpi;
    img.params.verticalDpi = img.ydpi;
    return true;
}

}  // namespace pix
