#pragma once
// A one-shot channel: a background job sends exactly one message, the GUI thread
// polls the receiving end once per frame without blocking.
//
// The message type may be incomplete where a receiver is only stored (AppState keeps
// receivers of the web-service messages); it must be complete where one is polled.

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace tolvane {

namespace one_shot_detail {
template <class T>
struct Slot {
    std::optional<T> message;
    std::atomic<bool> ready{false};   // message written and published
    std::atomic<bool> closed{false};  // the sender is gone without sending
};
}  // namespace one_shot_detail

template <class T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<one_shot_detail::Slot<T>> slot) : slot_(std::move(slot)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&& other) noexcept {
        if (this != &other) {
            close();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;
    ~OneShotSender() { close(); }

    // Sends the one message; later calls do nothing.
    void send(T message) {
        if (!slot_) return;
        slot_->message.emplace(std::move(message));
        slot_->ready.store(true, std::memory_order_release);
        slot_.reset();
    }

private:
    void close() {
        if (slot_) slot_->closed.store(true, std::memory_order_release);
        slot_.reset();
    }
    std::shared_ptr<one_shot_detail::Slot<T>> slot_;
};

template <class T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<one_shot_detail::Slot<T>> slot) : slot_(std::move(slot)) {}

    // The message when it has arrived (taken once), else nothing. Never waits.
    std::optional<T> try_receive() {
        if (!slot_ || !slot_->ready.load(std::memory_order_acquire)) return std::nullopt;
        std::optional<T> out = std::move(slot_->message);
        slot_->message.reset();
        slot_->ready.store(false, std::memory_order_relaxed);
        slot_->closed.store(true, std::memory_order_relaxed);
        return out;
    }

    // True when no message can arrive any more (the sender is gone, or the message was taken).
    bool disconnected() const {
        return !slot_ || (!slot_->ready.load(std::memory_order_acquire) &&
                          slot_->closed.load(std::memory_order_acquire));
    }

private:
    std::shared_ptr<one_shot_detail::Slot<T>> slot_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
    auto slot = std::make_shared<one_shot_detail::Slot<T>>();
    return {OneShotSender<T>(slot), OneShotReceiver<T>(slot)};
}

}  // namespace tolvane
