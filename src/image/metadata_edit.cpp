/*
 * Parses EXIF and XMP blocks into Exiv2 containers, removes GPS entries and resets Orientation to
 * 1 in them, and writes them back; it also merges EXIF into XMP and edits the metadata inside a
 * whole file's bytes. Exiv2 is reached only after exiv2Ready has set up the XMP toolkit once.
 * applyEdit serves both the blocks and the whole file, with keyFor choosing an ExifKey or an
 * XmpKey by container type. Exiv2 exceptions in the block functions turn into a kept block, a
 * dropped block or the input unchanged, while editFileMetadata turns them into an Error.
 */
#include "image/metadata_edit.h"

#include <exiv2/exiv2.hpp>

#include <mutex>
#include <optional>

#include "image/error.h"

namespace pix {

namespace {

// The XMP toolkit's namespace registry is shared: Exiv2 holds this lock
// while it registers one (a parse may register the packet's own).
void lockXmp(void* mutex, bool lock) {
    // The toolkit calls this with true before it touches its registry and with false after; a
    // recursive mutex lets a thread that already holds it take it again.
    if (lock)
        static_cast<std::recursive_mutex*>(mutex)->lock();
    else
        static_cast<std::recursive_mutex*>(mutex)->unlock();
}

// Exiv2's XMP toolkit is set up once, before any thread parses XMP; its
// warnings would go to the standard error of a run.
void exiv2Ready() {
    // Function statics give one flag and one mutex for the whole process; call_once makes
    // concurrent first callers wait until initialisation ends.
    static std::once_flag once;
    static std::recursive_mutex xmpMutex;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
    });
}

bool decodeExif(const std::vector<uint8_t>& exif, Exiv2::ExifData& data, Exiv2::ByteOrder& order) {
    // A block under 8 bytes, too short for a TIFF header, is treated as unparseable without
    // calling Exiv2.
    if (exif.size() < 8) return false;
    exiv2Ready();
    try {
        order = Exiv2::ExifParser::decode(data, exif.data(), uint32_t(exif.size()));
        return order != Exiv2::invalidByteOrder;
    } catch (const std::exception&) {
        return false;
    }
}

bool decodeXmp(const std::vector<uint8_t>& xmp, Exiv2::XmpData& data) {
    if (xmp.empty()) return false;
    exiv2Ready();
    try {
        // Exiv2 returns 0 on success; any other value is a failed parse.
        return Exiv2::XmpParser::decode(data, std::string(xmp.begin(), xmp.end())) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// GPS covers the GPSInfo group and the IFD0 tag that points to it.
bool isGps(const Exiv2::Exifdatum& d) { return d.groupName() == "GPSInfo" || d.key() == "Exif.Image.GPSTag"; }
// rfind with position 0 is a prefix test: exif-namespace properties whose names begin with "GPS".
bool isGps(const Exiv2::Xmpdatum& d) { return d.groupName() == "exif" && d.tagName().rfind("GPS", 0) == 0; }

const char kExifOrientation[] = "Exif.Image.Orientation";
const char kXmpOrientation[] = "Xmp.tiff.Orientation";

Exiv2::ExifKey keyFor(const Exiv2::ExifData&, const char* key) { return Exiv2::ExifKey(key); }
Exiv2::XmpKey keyFor(const Exiv2::XmpData&, const char* key) { return Exiv2::XmpKey(key); }

template <class Data>
long orientationIn(Data& data, const char* key) {
    auto it = data.findKey(keyFor(data, key));
    // A missing tag or one with no components counts as 1.
    return it == data.end() || it->count() == 0 ? 1 : it->toLong();
}

// Applies the edit; true when something changed.
template <class Data>
bool applyEdit(Data& data, const char* orientationKey, const MetadataEdit& edit) {
    bool changed = false;
    if (edit.removeGps)
        for (auto it = data.begin(); it != data.end();) {
            if (isGps(*it)) {
                it = data.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    // An Orientation already at 1, or absent, is no change, so the block's bytes can be returned
    // as they came.
    if (edit.resetOrientation && orientationIn(data, orientationKey) != 1) {
        auto it = data.findKey(keyFor(data, orientationKey));
        it->setValue("1");
        changed = true;
    }
    return changed;
}

}  // namespace

int exifOrientation(const std::vector<uint8_t>& exif) {
    Exiv2::ExifData data;
    Exiv2::ByteOrder order;
    if (!decodeExif(exif, data, order)) return 1;
    try {
        const long v = orientationIn(data, kExifOrientation);
        // Values outside 1..8, e.g. 0 or 9, are reported as 1.
        return v >= 1 && v <= 8 ? int(v) : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

namespace {

// Whether the edit changed the parsed block. Content the edit cannot be made
// in goes when GPS must go (it cannot be known to be clean), else stays.
template <class Data>
std::optional<bool> editParsed(Data& data, const char* orientationKey, const MetadataEdit& edit) {
    try {
        return applyEdit(data, orientationKey, edit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<uint8_t> editExif(const std::vector<uint8_t>& exif, const MetadataEdit& edit) {
    if (exif.empty()) return exif;
    Exiv2::ExifData data;
    Exiv2::ByteOrder order;
    const std::optional<bool> changed =
        decodeExif(exif, data, order) ? editParsed(data, kExifOrientation, edit) : std::nullopt;
    // A block that failed to parse or to edit is dropped when GPS must go, else kept unchanged.
    if (!changed) return edit.removeGps ? std::vector<uint8_t>() : exif;
    // Returning the original bytes avoids a re-encode that could reorder or alter the block.
    if (!*changed) return exif;
    try {
        Exiv2::Blob blob;
        // The block is written back in the byte order it was read in.
        Exiv2::ExifParser::encode(blob, order, data);
        return std::vector<uint8_t>(blob.begin(), blob.end());
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<uint8_t> editXmp(const std::vector<uint8_t>& xmp, const MetadataEdit& edit) {
    if (xmp.empty()) return xmp;
    Exiv2::XmpData data;
    const std::optional<bool> changed = decodeXmp(xmp, data) ? editParsed(data, kXmpOrientation, edit) : std::nullopt;
    if (!changed) return edit.removeGps ? std::vector<uint8_t>() : xmp;
    if (!*changed) return xmp;
    try {
        std::string packet;
        // The packet is written without its xpacket wrapper.
        if (Exiv2::XmpParser::encode(packet, data, Exiv2::XmpParser::omitPacketWrapper) != 0) return {};
        return std::vector<uint8_t>(packet.begin(), packet.end());
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<uint8_t> xmpWithExif(const std::vector<uint8_t>& xmp, const std::vector<uint8_t>& exif) {
    Exiv2::ExifData exifData;
    Exiv2::ByteOrder order;
    if (exif.empty() || !decodeExif(exif, exifData, order)) return xmp;
    Exiv2::XmpData xmpData;
    // An unparseable XMP block is returned unchanged; an empty one starts the merge from empty
    // data.
    if (!xmp.empty() && !decodeXmp(xmp, xmpData)) return xmp;
    try {
        exiv2Ready();
        Exiv2::copyExifToXmp(exifData, xmpData);
        // The file states its own resolution and layout.
        for (const char* key : {"Xmp.tiff.XResolution", "Xmp.tiff.YResolution", "Xmp.tiff.ResolutionUnit",
                                "Xmp.tiff.YCbCrPositioning"}) {
            auto it = xmpData.findKey(Exiv2::XmpKey(key));
            if (it != xmpData.end()) xmpData.erase(it);
        }
        std::string packet;
        // On a failed encode the XMP block is returned as it came, without the EXIF tags.
        if (Exiv2::XmpParser::encode(packet, xmpData, Exiv2::XmpParser::omitPacketWrapper) != 0) return xmp;
        return std::vector<uint8_t>(packet.begin(), packet.end());
    } catch (const std::exception&) {
        return xmp;
    }
}

std::optional<std::vector<uint8_t>> editFileMetadata(const uint8_t* data, size_t size, const FileMetadataEdit& edit) {
    exiv2Ready();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get()) throw Error("Exiv2 does not know the file's format");
        image->readMetadata();
        bool changed = false;
        if (edit.removeAll) {
            // Whether anything was there is decided before the clears, so a file with no metadata
            // returns nullopt.
            changed = !image->exifData().empty() || !image->xmpData().empty() || !image->iptcData().empty() ||
                      !image->comment().empty() || !image->xmpPacket().empty();
            image->clearExifData();
            image->clearXmpData();
            image->clearXmpPacket();
            image->clearIptcData();
            image->clearComment();
        } else {
            changed |= applyEdit(image->exifData(), kExifOrientation, edit.edit);
            if (applyEdit(image->xmpData(), kXmpOrientation, edit.edit)) {
                changed = true;
                // With false, writeMetadata serialises the edited xmpData rather than the packet
                // read from the file.
                image->writeXmpFromPacket(false);
            }
        }
        // nullopt tells the caller to keep its own bytes.
        if (!changed) return std::nullopt;
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // After writeMetadata the in-memory io holds the rewritten file; it is reopened and read
        // from its start.
        io.open();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf buf = io.read(io.size());
        io.close();
        return std::vector<uint8_t>(buf.pData_, buf.pData_ + buf.size_);
    } catch (const std::exception& e) {
        // Exceptions from applyEdit on this path land here too, so a failed edit becomes an Error
        // instead of a kept or dropped block.
        throw Error(std::string("cannot rewrite the file's metadata: ") + e.what());
    }
}

}  // namespace pix
