// Cuts requests out of a byte stream as a meter does on its line: a frame ends at the
// length its function code gives, or, where the length cannot be told (or the frame
// stopped short), at the silence after it. A frame that fails its CRC loses the sync:
// what came after it in the same burst is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "wire.h"

namespace sim {

class FrameCutter {
public:
    using Clock = std::chrono::steady_clock;
    // A frame of a function we cannot measure ends with this much silence.
    static constexpr auto unknown_frame_gap = std::chrono::milliseconds(30);
    // A frame whose length we know but which stopped short is given up after this.
    static constexpr auto incomplete_frame_gap = std::chrono::milliseconds(100);

    void add(const uint8_t* bytes, size_t size, Clock::time_point when) {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        last_byte_ = when;
    }
    // The next whole frame, if one is there at `now`.
    std::optional<std::vector<uint8_t>> next(Clock::time_point now) {
        if (buffer_.empty()) return std::nullopt;
        const int need = request_length(buffer_);
        const auto quiet = now - last_byte_;
        std::vector<uint8_t> frame;
        if (need > 0 && buffer_.size() >= size_t(need)) {
            frame.assign(buffer_.begin(), buffer_.begin() + need);
            buffer_.erase(buffer_.begin(), buffer_.begin() + need);
        } else if ((need < 0 && quiet >= unknown_frame_gap) ||
                   (need >= 0 && quiet >= incomplete_frame_gap)) {
            frame.swap(buffer_);
        } else {
            return std::nullopt;
        }
        if (!crc_ok(frame)) buffer_.clear();  // lost sync: start afresh
        return frame;
    }
    // When the last byte came: a frame's end, for pacing its answer.
    Clock::time_point last_byte() const { return last_byte_; }

private:
    std::vector<uint8_t> buffer_;
    Clock::time_point last_byte_ = Clock::now();
};

}  // namespace sim
