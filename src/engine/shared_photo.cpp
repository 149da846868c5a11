#include "engine/shared_photo.h"

#include <algorithm>
#include <cstring>

namespace pix {

PipedConsumer::PipedConsumer(std::unique_ptr<RowConsumer> inner, size_t rowBytes, int32_t width, bool alpha)
    : inner_(std::move(inner)),
      rowBytes_(rowBytes),
      alphaBytes_(alpha ? size_t(width) : 0),
      // At least four batches, so the decoder fills one while the helper
      // works on another; wide rows make small batches.
      rowsPerBatch_(std::clamp<size_t>(kQueueBytes / (4 * (rowBytes_ + alphaBytes_) + 1), 1, kMostRowsPerBatch)),
      mostBatches_(std::max<size_t>(4, kQueueBytes / ((rowBytes_ + alphaBytes_) * rowsPerBatch_ + 1))) {
    thread_ = std::thread([this] { run(); });
}

PipedConsumer::~PipedConsumer() { stop(); }

void PipedConsumer::push(uint8_t* pixels, const uint8_t* alpha) {
    if (!writing_) writing_ = takeBatch();
    Batch& b = *writing_;
    std::memcpy(b.pixels.data() + size_t(b.rows) * rowBytes_, pixels, rowBytes_);
    if (alphaBytes_) std::memcpy(b.alpha.data() + size_t(b.rows) * alphaBytes_, alpha, alphaBytes_);
    ++pushed_;
    if (size_t(++b.rows) == rowsPerBatch_) handOver();
}

// A batch to fill: one the helper has taken in, or a new one while fewer
// than mostBatches_ exist; otherwise the decoder waits for the helper.
std::unique_ptr<PipedConsumer::Batch> PipedConsumer::takeBatch() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !empty_.empty() || made_ < mostBatches_; });
        if (!empty_.empty()) {
            std::unique_ptr<Batch> b = std::move(empty_.back());
            empty_.pop_back();
            return b;
        }
        ++made_;
    }
    auto b = std::make_unique<Batch>();
    b->pixels.resize(rowBytes_ * rowsPerBatch_);
    b->alpha.resize(alphaBytes_ * rowsPerBatch_);
    return b;
}

void PipedConsumer::handOver() {
    std::lock_guard lock(mutex_);
    full_.push_back(std::move(writing_));
    changed_.notify_all();
}

void PipedConsumer::run() {
    while (true) {
        std::unique_ptr<Batch> b;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            if (full_.empty()) return;
            b = std::move(full_.front());
            full_.pop_front();
        }
        for (int r = 0; r < b->rows && !error_; ++r) {
            try {
                inner_->push(b->pixels.data() + size_t(r) * rowBytes_,
                             alphaBytes_ ? b->alpha.data() + size_t(r) * alphaBytes_ : nullptr);
            } catch (...) {
                error_ = std::current_exception();
            }
        }
        b->rows = 0;
        std::lock_guard lock(mutex_);
        empty_.push_back(std::move(b));
        changed_.notify_all();
    }
}

void PipedConsumer::stop() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void PipedConsumer::finish(Image& img) {
    if (writing_ && writing_->rows > 0) handOver();
    stop();  // the helper takes in every batch handed over before it ends
    if (error_) std::rethrow_exception(error_);
    inner_->finish(img);
}

}  // namespace pix
