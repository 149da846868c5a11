#include "engine/shared_photo.h"

#include <cstring>

namespace pix {

PipedConsumer::PipedConsumer(std::unique_ptr<RowConsumer> inner, size_t rowBytes, int32_t width, bool alpha)
    : inner_(std::move(inner)), rowBytes_(rowBytes), alphaBytes_(alpha ? size_t(width) : 0) {
    for (Slot& s : slots_) {
        s.pixels.resize(rowBytes_ * kRowsPerSlot);
        s.alpha.resize(alphaBytes_ * kRowsPerSlot);
    }
    thread_ = std::thread([this] { run(); });
}

PipedConsumer::~PipedConsumer() { stop(); }

void PipedConsumer::push(uint8_t* pixels, const uint8_t* alpha) {
    Slot& s = slots_[size_t(writeSlot_)];
    std::memcpy(s.pixels.data() + size_t(s.rows) * rowBytes_, pixels, rowBytes_);
    if (alphaBytes_) std::memcpy(s.alpha.data() + size_t(s.rows) * alphaBytes_, alpha, alphaBytes_);
    ++pushed_;
    if (++s.rows == kRowsPerSlot) handOver();
}

// The slot being written goes to the helper; the next one is waited for.
void PipedConsumer::handOver() {
    std::unique_lock lock(mutex_);
    ++filled_;
    writeSlot_ = (writeSlot_ + 1) % kSlots;
    changed_.notify_all();
    changed_.wait(lock, [this] { return filled_ < kSlots; });
}

void PipedConsumer::run() {
    while (true) {
        Slot* s;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return filled_ > 0 || closing_; });
            if (filled_ == 0) return;
            s = &slots_[size_t(readSlot_)];
        }
        for (int r = 0; r < s->rows && !error_; ++r) {
            try {
                inner_->push(s->pixels.data() + size_t(r) * rowBytes_,
                             alphaBytes_ ? s->alpha.data() + size_t(r) * alphaBytes_ : nullptr);
            } catch (...) {
                error_ = std::current_exception();
            }
        }
        s->rows = 0;
        std::lock_guard lock(mutex_);
        readSlot_ = (readSlot_ + 1) % kSlots;
        --filled_;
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
    if (slots_[size_t(writeSlot_)].rows > 0) {
        std::lock_guard lock(mutex_);
        ++filled_;
        writeSlot_ = (writeSlot_ + 1) % kSlots;
        changed_.notify_all();
    }
    stop();  // the helper takes in every slot handed over before it ends
    if (error_) std::rethrow_exception(error_);
    inner_->finish(img);
}

}  // namespace pix
