#include "server/exchange.hpp"

#include "server/client_core.hpp"

#include <algorithm>
#include <cstring>

namespace quib::server {

namespace {

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::size_t ExchangeCallbacks::header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::unique_lock lock(ex.mutex_);
    if (ex.cancelled_)
        return 0;
    if (ex.head_arrived_)
        return length; // trailers of a chunked body
    std::string_view line(data, length);
    const bool bare_line_feed = line.ends_with('\n') && !line.ends_with("\r\n");
    if (line.starts_with("HTTP/")) {
        // Every status line starts a new head: 1xx heads (103 Early Hints) are dropped whole.
        ex.building_ = {};
        ex.in_head_ = true;
        auto space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4) {
            unsigned status = 0;
            for (char c : line.substr(space + 1, 3))
                status = c >= '0' && c <= '9' ? status * 10 + static_cast<unsigned>(c - '0') : 0;
            ex.building_.status = status;
            ex.building_.reason = std::string(trim_ows(line.substr(space + 4)));
        }
        ex.building_.bare_line_feed = bare_line_feed;
        return length;
    }
    ex.building_.bare_line_feed = ex.building_.bare_line_feed || bare_line_feed;
    auto content = trim_ows(line);
    if (content.empty()) {
        if (ex.in_head_ && ex.building_.status >= 200) {
            ex.head_ = std::move(ex.building_);
            ex.head_arrived_ = true;
            ex.wake_locked(lock);
        }
        ex.in_head_ = false;
        return length;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !ex.building_.headers.empty()) {
        ex.building_.headers.back().second.append(" ").append(content);
        return length;
    }
    auto colon = content.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return length;
    ex.building_.headers.emplace_back(std::string(content.substr(0, colon)),
                                      std::string(trim_ows(content.substr(colon + 1))));
    return length;
}

std::size_t ExchangeCallbacks::body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::unique_lock lock(ex.mutex_);
    if (ex.cancelled_)
        return 0;
    if (ex.body_.size() >= Exchange::HIGH_WATER) {
        ex.recv_paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    ex.body_.append(data, length);
    ex.wake_locked(lock);
    return length;
}

std::size_t ExchangeCallbacks::upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t room = size * count;
    std::unique_lock lock(ex.mutex_);
    if (ex.cancelled_)
        return CURL_READFUNC_ABORT;
    if (ex.upload_.empty()) {
        if (ex.upload_end_)
            return 0;
        ex.send_paused_ = true;
        return CURL_READFUNC_PAUSE;
    }
    const std::size_t n = std::min(room, ex.upload_.size());
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes, not a string
    std::memcpy(buffer, ex.upload_.data(), n);
    ex.upload_.erase(0, n);
    if (ex.upload_waiting_ && ex.upload_.size() < Exchange::HIGH_WATER) {
        ex.upload_waiting_ = false;
        ex.wake_locked(lock);
    }
    return n;
}

Exchange::Exchange(std::shared_ptr<ClientCore> core, std::function<void()> wake)
    : core_(std::move(core)), wake_(std::move(wake)) {}

// Called on the core's thread, inside its work: the wake runs once that work is done.
void Exchange::wake_locked(std::unique_lock<std::mutex>&) {
    // One wake at a time: the connection reads everything that is new when it gets to it.
    if (wake_posted_ || !wake_)
        return;
    wake_posted_ = true;
    core_->woken.push_back(shared_from_this());
}

void Exchange::deliver_wake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || !wake_)
            return;
        wake = wake_;
    }
    wake();
}

bool Exchange::take_resume_locked() {
    if (resume_asked_)
        return false;
    resume_asked_ = true;
    return true;
}

void Exchange::acknowledge_wake() {
    std::lock_guard lock(mutex_);
    wake_posted_ = false;
}

std::optional<UpstreamHead> Exchange::take_head() {
    std::lock_guard lock(mutex_);
    return std::exchange(head_, std::nullopt);
}

bool Exchange::take_body(std::string& out) {
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        if (body_.empty())
            return false;
        out.swap(body_);
        body_.clear();
        resume = recv_paused_ && take_resume_locked();
    }
    if (resume)
        core_->resume(shared_from_this());
    return true;
}

std::optional<bool> Exchange::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool Exchange::malformed() {
    std::lock_guard lock(mutex_);
    return malformed_;
}

bool Exchange::push_upload(std::string_view data) {
    bool resume = false;
    bool room = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return false;
        upload_.append(data);
        resume = send_paused_ && take_resume_locked();
        room = upload_.size() < HIGH_WATER;
        upload_waiting_ = !room;
    }
    if (resume)
        core_->resume(shared_from_this());
    return room;
}

void Exchange::end_upload() {
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        upload_end_ = true;
        resume = send_paused_ && take_resume_locked();
    }
    if (resume)
        core_->resume(shared_from_this());
}

bool Exchange::upload_has_room() {
    std::lock_guard lock(mutex_);
    return upload_.size() < HIGH_WATER;
}

void Exchange::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        wake_ = nullptr;
        if (finished_)
            return;
    }
    core_->remove(shared_from_this());
}

} // namespace quib::server
