// Rows handed to a helper thread: the decoder runs ahead while the helper's
// consumer is still busy with its first row (building its tables), and every
// row arrives once, in order, unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/shared_photo.h"
#include "image/image.h"
#include "support/background_process.h"

using namespace pix;

namespace {

// Holds its first row until released; keeps a checksum of every row.
class SlowStartConsumer : public RowConsumer {
public:
    explicit SlowStartConsumer(size_t rowBytes) : rowBytes_(rowBytes) {}
    void push(uint8_t* pixels, const uint8_t*) override {
        if (rows_ == 0) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return open_; });
        }
        // Each row starts with its number and is filled with its low byte.
        int32_t number = 0;
        std::memcpy(&number, pixels, sizeof number);
        inOrder_ = inOrder_ && number == rows_;
        for (size_t i = sizeof number; i < rowBytes_; ++i) whole_ = whole_ && pixels[i] == uint8_t(number);
        ++rows_;
    }
    int32_t rowsPushed() const override { return rows_; }
    void finish(Image&) override {}
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    bool inOrder() const { return inOrder_; }
    bool whole() const { return whole_; }

private:
    const size_t rowBytes_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::atomic<int32_t> rows_{0};
    bool inOrder_ = true, whole_ = true;
};

}  // namespace

TEST(PipedConsumer, TheDecoderRunsAheadWhileTheConsumerStartsAndEveryRowArrivesInOrder) {
    const struct {
        int32_t width, height, ahead;  // rows the decoder gets ahead by at least
    } cases[] = {
        {4000, 1200, 300},   // a 12 MP photo's rows: milliseconds of decoding
        {1 << 20, 12, 4},    // 3 MiB rows: a batch of one row each, and four of them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const size_t rowBytes = Image::rowBytes(Layout::Bgr24, c.width);
        auto inner = std::make_unique<SlowStartConsumer>(rowBytes);
        SlowStartConsumer* consumer = inner.get();
        PipedConsumer piped(std::move(inner), rowBytes, c.width, false);
        std::atomic<int32_t> pushed{0};
        std::thread decoder([&] {
            std::vector<uint8_t> row(rowBytes);
            for (int32_t y = 0; y < c.height; ++y) {
                std::fill(row.begin(), row.end(), uint8_t(y));
                std::memcpy(row.data(), &y, sizeof y);
                piped.push(row.data(), nullptr);
                pushed = y + 1;
            }
        });
        EXPECT_TRUE(pixtest::waitFor([&] { return pushed >= c.ahead; })) << pushed;
        EXPECT_EQ(consumer->rowsPushed(), 0);
        consumer->release();
        decoder.join();
        Image img;
        piped.finish(img);
        EXPECT_EQ(consumer->rowsPushed(), c.height);
        EXPECT_TRUE(consumer->inOrder());
        EXPECT_TRUE(consumer->whole());
    }
}
