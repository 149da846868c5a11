// Feeds arbitrary bytes to the JPEG XL reader: it must throw pix::Error or
// decode, never crash, hang or read out of bounds.
#include "fuzz_reader.h"
#include "readers/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixfuzz::runReader(pix::readJxl, data, size, pix::probeJxl);
}
