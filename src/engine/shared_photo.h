#pragma once
// Two threads on one photo: the worker decodes while a helper thread, one the
// run has spare, resizes the rows decoded so far. The rows reach the resize
// in the same order and unchanged, so the bytes are those of one thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/row_consumer.h"

namespace pix {

// The threads a run may lend to its photos: the jobs asked for beyond the
// workers that have files.
class SpareThreads {
public:
    explicit SpareThreads(int count) : count_(count) {}
    bool take() {
        int n = count_.load();
        while (n > 0)
            if (count_.compare_exchange_weak(n, n - 1)) return true;
        return false;
    }
    void give() { count_.fetch_add(1); }

private:
    std::atomic<int> count_;
};

// Hands rows to another consumer on a thread of its own, a batch of rows at
// a time. The decoder runs ahead by up to kQueueBytes of rows (at least four
// rows): the consumer builds its tables with the first row, and the decoder
// need not wait for that.
class PipedConsumer : public RowConsumer {
public:
    static constexpr size_t kQueueBytes = size_t(4) << 20;

    PipedConsumer(std::unique_ptr<RowConsumer> inner, size_t rowBytes, int32_t width, bool alpha);
    ~PipedConsumer() override;
    PipedConsumer(const PipedConsumer&) = delete;
    PipedConsumer& operator=(const PipedConsumer&) = delete;

    void push(uint8_t* pixels, const uint8_t* alpha) override;
    int32_t rowsPushed() const override { return pushed_; }
    void finish(Image& img) override;

private:
    static constexpr size_t kMostRowsPerBatch = 16;
    struct Batch {
        std::vector<uint8_t> pixels, alpha;
        int rows = 0;
    };

    std::unique_ptr<Batch> takeBatch();
    void handOver();
    void stop();
    void run();

    std::unique_ptr<RowConsumer> inner_;
    const size_t rowBytes_, alphaBytes_;
    const size_t rowsPerBatch_, mostBatches_;
    std::unique_ptr<Batch> writing_;  // the decoder's own
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;  // handed over, oldest first
    std::vector<std::unique_ptr<Batch>> empty_;  // taken in, to be filled again
    size_t made_ = 0;                           // batches allocated so far
    bool closing_ = false;
    int32_t pushed_ = 0;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace pix
