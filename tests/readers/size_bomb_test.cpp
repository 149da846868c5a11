// Tiny files that declare huge images: each reader refuses them before it
// allocates the raster. The reader runs in a child process whose address
// space may grow by 64 MiB at most, so an allocation for the declared size
// would fail there instead of being refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "image/error.h"
#include "readers/readers.h"
#include "support/attack_files.h"
#include "support/test_support.h"
#include "writers/writers.h"
#include "image/sink.h"

using Bytes = std::vector<uint8_t>;

namespace {

void put16le(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void put32le(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put32be(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

size_t find(const Bytes& b, std::initializer_list<uint8_t> marker, size_t from = 0) {
    for (size_t i = from; i + marker.size() <= b.size(); ++i)
        if (std::equal(marker.begin(), marker.end(), b.begin() + long(i))) return i;
    return b.size();
}

Bytes encoded(pix::WriteFn write, int w = 32, int h = 24) {
    pix::MemorySink sink;
    write(pixtest::photoImage(w, h), sink);
    return sink.bytes();
}

// A JPEG whose frame declares 16384 x 16384 and whose scan has no data.
Bytes jpegWithoutScan() {
    Bytes b = encoded(pix::writeJpeg);
    const size_t sof = find(b, {0xFF, 0xC0});
    b[sof + 5] = 0x40, b[sof + 6] = 0x00, b[sof + 7] = 0x40, b[sof + 8] = 0x00;
    const size_t sos = find(b, {0xFF, 0xDA});
    b.resize(sos + 2 + (size_t(b[sos + 2]) << 8 | b[sos + 3]));
    return b;
}

// A BMP of 16384 x 16384 with `data` bytes of pixels (70 bytes in all for
// 24 bits and 16 bytes): raw rows, or an RLE stream that runs out without
// its end-of-bitmap code.
Bytes bmpSmall(uint32_t compression, int bits, size_t data) {
    Bytes b(54, 0);
    b[0] = 'B', b[1] = 'M';
    put32le(b, 14, 40);
    put32le(b, 18, 16384);
    put32le(b, 22, 16384);
    put16le(b, 26, 1);
    put16le(b, 28, uint32_t(bits));
    put32le(b, 30, compression);
    if (bits <= 8) {
        put32le(b, 46, 2);
        b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    }
    put32le(b, 10, uint32_t(b.size()));
    for (size_t i = 0; i < data; i += 2) b.insert(b.end(), {0xFF, 0x01});
    put32le(b, 2, uint32_t(b.size()));
    return b;
}

// A PCX header for 16384 x 16384 in 3 planes with 10 bytes of data.
Bytes pcxSmall(uint8_t encoding) {
    Bytes b(128, 0);
    b[0] = 0x0A, b[1] = 5, b[2] = encoding, b[3] = 8;
    put16le(b, 8, 16383);
    put16le(b, 10, 16383);
    b[65] = 3;
    put16le(b, 66, 16384);
    for (int i = 0; i < 5; ++i) b.insert(b.end(), {0xFF, 0x7F});
    return b;
}

// A 16384 x 16384 PNG of 1-bit palette indices (33 MB raw, within deflate's
// reach of its 31 kB of data) whose image data inflate to far less than that.
Bytes pngSmall(bool validStream) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr(13, 0);
    put32be(ihdr, 0, 16384);
    put32be(ihdr, 4, 16384);
    ihdr[8] = 1, ihdr[9] = 3;
    attack::pngChunk(png, "IHDR", ihdr);
    attack::pngChunk(png, "PLTE", {0, 0, 0, 255, 255, 255});
    Bytes idat;
    if (validStream) {
        Bytes rows(32000);  // stored, not compressed: 32 kB of rows
        uint32_t x = 777;
        for (uint8_t& v : rows) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);
        uLongf n = compressBound(uLong(rows.size()));
        idat.resize(n);
        compress2(idat.data(), &n, rows.data(), uLong(rows.size()), 0);
        idat.resize(n);
    } else {
        idat.assign(31000, 0);
        uint32_t x = 12345;
        for (uint8_t& v : idat) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);
        idat[0] = 0x78, idat[1] = 0x01;  // a zlib header; then noise
    }
    attack::pngChunk(png, "IDAT", idat);
    attack::pngChunk(png, "IEND", {});
    return png;
}

// A JPEG 2000 code stream (or JP2 file) of 32 x 24 in one tile whose size
// is made to read w x h. Tiled: tiles of 256 x 256 of which only the first
// has data. Empty: one tile whose part holds no packet at all. Whole: one
// tile with all the small image's packets, which cannot code the large tile.
// Otherwise one tile with no tile part: the main header and the end marker.
enum class J2kCut { Tiled, Empty, Whole, NoTile };
Bytes jpeg2000Declaring(pix::WriteFn write, uint32_t w, uint32_t h, J2kCut cut) {
    const bool tiled = cut == J2kCut::Tiled;
    Bytes b = encoded(write);
    const size_t siz = find(b, {0xFF, 0x51});
    put32be(b, siz + 6, w);
    put32be(b, siz + 10, h);
    put32be(b, siz + 22, tiled ? 256 : w);
    put32be(b, siz + 26, tiled ? 256 : h);
    if (cut == J2kCut::NoTile) b.resize(find(b, {0xFF, 0x90}, siz));
    if (cut == J2kCut::Empty) {
        const size_t sot = find(b, {0xFF, 0x90}, siz);
        b.resize(find(b, {0xFF, 0x93}, sot) + 2);  // up to the start of data
        put32be(b, sot + 6, uint32_t(b.size() - sot));  // Psot: the tile part ends there
    }
    if (!tiled && cut != J2kCut::Whole) b.insert(b.end(), {0xFF, 0xD9});
    const size_t ihdr = find(b, {'i', 'h', 'd', 'r'});
    if (ihdr < b.size()) {
        put32be(b, ihdr + 4, h);
        put32be(b, ihdr + 8, w);
    }
    const size_t box = find(b, {'j', 'p', '2', 'c'});
    if (box < b.size()) put32be(b, box - 4, uint32_t(b.size() - (box - 4)));
    return b;
}

// A GIF of side x side with a four-colour table and about `data` bytes of
// LZW codes that never clear the table.
Bytes gifDeclaring(uint32_t side, size_t data) {
    Bytes b = attack::gifWithoutClearCodes(64);
    put16le(b, 6, side), put16le(b, 8, side);
    put16le(b, 30, side), put16le(b, 32, side);
    b.resize(b.size() - 2);
    while (b.size() < data) b.insert(b.end(), {1, 0xFF});
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// Runs f in a child limited to 64 MiB more address space; the error text,
// "" when f returned, "allocation failed: ..." when memory ran out.
std::string inLimitedChild(const std::function<void()>& f) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        rlimit l{limit, limit};
        setrlimit(RLIMIT_AS, &l);
#endif
        std::string outcome;
        try {
            f();
        } catch (const pix::Error& e) {
            outcome = e.what();
        } catch (const std::bad_alloc&) {
            outcome = "allocation failed: bad_alloc";
        }
        [[maybe_unused]] const ssize_t n = write(fds[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(fds[1]);
    std::string outcome;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) outcome.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
    return outcome;
}

std::string readLimited(pix::ReadFn read, const Bytes& bytes) {
    return inLimitedChild([&] {
        pix::Image img;
        read(bytes.data(), bytes.size(), img);
    });
}

}  // namespace

TEST(SizeBombs, RefusedBeforeAllocating) {
    const struct {
        const char* what;
        pix::ReadFn read;
        Bytes bytes;
        const char* refusal;
    } cases[] = {
        {"JPEG without scan data", pix::readJpeg, jpegWithoutScan(), "too short for an image of 16384 x 16384"},
        {"BMP of 70 bytes, 24 bits", pix::readBmp, bmpSmall(0, 24, 16), "no pixel data"},
        {"BMP, 1 bit, two rows", pix::readBmp, bmpSmall(0, 1, 4096), "too short for an image of 16384 x 16384"},
        {"BMP, RLE8 without end", pix::readBmp, bmpSmall(1, 8, 16), "too short for an image of 16384 x 16384"},
        {"PCX, run-length", pix::readPcx, pcxSmall(1), "too short for an image of 16384 x 16384"},
        {"PCX, raw", pix::readPcx, pcxSmall(0), "too short for an image of 16384 x 16384"},
        {"PNG, noise for data", pix::readPng, pngSmall(false), "too short for an image of 16384 x 16384"},
        {"PNG, 32 kB of rows", pix::readPng, pngSmall(true), "too short for an image of 16384 x 16384"},
        {"J2K, one tile of many", pix::readJ2k, jpeg2000Declaring(pix::writeJ2k, 9000, 9000, J2kCut::Tiled),
         "too short for an image of 9000 x 9000"},
        {"JP2, one tile of many", pix::readJp2, jpeg2000Declaring(pix::writeJp2, 9000, 9000, J2kCut::Tiled),
         "too short for an image of 9000 x 9000"},
        {"J2K, an empty tile part", pix::readJ2k, jpeg2000Declaring(pix::writeJ2k, 9000, 9000, J2kCut::Empty),
         "too short for an image of 9000 x 9000"},
        {"JP2, an empty tile part", pix::readJp2, jpeg2000Declaring(pix::writeJp2, 9000, 9000, J2kCut::Empty),
         "too short for an image of 9000 x 9000"},
        // Packets of a small image under a large image's header: the library
        // would allocate the whole tile before it finds they do not fit.
        {"J2K, a small image's packets", pix::readJ2k, jpeg2000Declaring(pix::writeJ2k, 9000, 9000, J2kCut::Whole),
         "does not fit an image of 9000 x 9000"},
        {"JP2, a small image's packets", pix::readJp2, jpeg2000Declaring(pix::writeJp2, 9000, 9000, J2kCut::Whole),
         "does not fit an image of 9000 x 9000"},
        // Strips that all point at one stream hold its bytes once.
        {"TIFF, strips sharing one stream", pix::readTiff, attack::tiffSharedStrips(16384),
         "too short for an image of 16384 x 16384"},
        // End-of-line codes give no pixel a value.
        {"BMP, RLE8 of end-of-line codes", pix::readBmp, attack::bmpEndOfLines(32768, 8192),
         "too short for an image of 32768 x 8192 (its run-length data code 0 pixels)"},
        // Every tile needs a tile part: refused before the library reads the
        // main header, which allocates for every tile.
        {"J2K, 64-pixel tiles, one with data", pix::readJ2k, attack::j2kLowRate(9000, 64),
         "too short for an image of 9000 x 9000 in 19881 tiles"},
        // More pixels than 12-bit codes of 4096 pixels each could give.
        {"GIF beyond the best LZW ratio", pix::readGif, gifDeclaring(16384, 40000),
         "too short for an image of 16384 x 16384"},
        // The library itself stops at a main header with no tile part.
        {"J2K, no tile part", pix::readJ2k, jpeg2000Declaring(pix::writeJ2k, 9000, 9000, J2kCut::NoTile), "JPEG 2000: "},
        {"JP2, no tile part", pix::readJp2, jpeg2000Declaring(pix::writeJp2, 9000, 9000, J2kCut::NoTile), "JPEG 2000: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.bytes.size(), 64u * 1024u);
        ASSERT_FALSE(c.bytes.empty());
        const std::string outcome = readLimited(c.read, c.bytes);
        EXPECT_NE(outcome.find(c.refusal), std::string::npos) << outcome;
    }
}

// The same headers with all their data are read: the refusal is about the
// data a file holds, not the size it declares.
TEST(SizeBombs, SmallImagesWithTheirDataStillRead) {
    const struct {
        const char* what;
        pix::ReadFn read;
        pix::WriteFn write;
    } cases[] = {
        {"JPEG", pix::readJpeg, pix::writeJpeg}, {"BMP", pix::readBmp, pix::writeBmp},
        {"PCX", pix::readPcx, pix::writePcx},    {"PNG", pix::readPng, pix::writePng},
        {"J2K", pix::readJ2k, pix::writeJ2k},    {"JP2", pix::readJp2, pix::writeJp2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readLimited(c.read, encoded(c.write, 1000, 800)), "");
    }
}

// Files at the most their data can give still read: the bounds are sound.
TEST(SizeBombs, FilesAtTheirFormatsBestRatioStillRead) {
    const struct {
        const char* what;
        pix::ReadFn read;
        Bytes bytes;
        int side;
    } cases[] = {
        {"GIF whose LZW table is never cleared", pix::readGif, attack::gifWithoutClearCodes(2048), 2048},
        {"PNG of zero rows", pix::readPng, attack::pngZeroRows(4096), 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readLimited(c.read, c.bytes), "");
        pix::Image img;
        c.read(c.bytes.data(), c.bytes.size(), img);
        EXPECT_EQ(img.width, c.side);
        EXPECT_EQ(img.height, c.side);
        EXPECT_FALSE(img.dataEndedEarly);
    }
}

// The resident set high-water mark of this process, in KiB.
long peakResidentKiB() {
    long kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
        std::fclose(f);
    }
    return kib;
}

// A huge file whose first bytes are not its format's is refused without
// being read into memory: its peak resident memory grows by far less than
// its size.
TEST(SizeBombs, AHugeFileIsJudgedByItsHeader) {
    pixtest::TempDir dir;
    const std::string path = dir / "sparse.jpg";
    ASSERT_TRUE(attack::makeSparse(path, uint64_t(2) << 30));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = peakResidentKiB();
        std::string outcome;
        try {
            pix::Image img;
            pix::loadImage(path, img);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        outcome = std::to_string(peakResidentKiB() - before) + " " + outcome;
        [[maybe_unused]] const ssize_t n = write(fds[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(fds[1]);
    std::string outcome;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) outcome.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_NE(outcome.find(path + ": Not a JPEG file"), std::string::npos) << outcome;
    EXPECT_LT(std::stol(outcome), 16 * 1024) << outcome;
}
