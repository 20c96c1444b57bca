#pragma once
// Plain records of the platform layer: geometry, colours, monitors, and the events that the
// framework reports to the program. No platform type appears here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quib::fw {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

// A rectangle in physical pixels.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Rect&) const = default;
};

struct Monitor {
    std::string name;
    Rect geometry;
    Rect work_area;
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

enum class WindowEventKind {
    close_requested,
    focused,
    focus_lost,
    resized,
    moved,
    minimized,
    unminimized,
    destroyed,
};

// One event of one window. A close request may be prevented by the handler that receives it.
class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind)
        : kind_(kind), prevented_(std::make_shared<std::atomic<bool>>()) {}
    WindowEventKind kind() const { return kind_; }
    // Set for resized and moved.
    PhysicalSize size;
    PhysicalPosition position;
    // Only meaningful for close_requested.
    void prevent_close() const { prevented_->store(true); }
    bool close_prevented() const { return prevented_->load(); }

private:
    WindowEventKind kind_;
    std::shared_ptr<std::atomic<bool>> prevented_;
};

enum class RunEventKind {
    ready,          // the event loop runs; set-up has been called
    exit_requested, // somebody asked the loop to end (code present) or the last window closed (no code)
    exit,           // the loop is ending
};

class RunEvent {
public:
    RunEvent(RunEventKind kind, std::optional<int> code)
        : kind_(kind), code_(code), prevented_(std::make_shared<std::atomic<bool>>()) {}
    RunEventKind kind() const { return kind_; }
    // The exit code of an exit request; none when the request comes from the last window closing.
    std::optional<int> code() const { return code_; }
    void prevent_exit() const { prevented_->store(true); }
    bool exit_prevented() const { return prevented_->load(); }

private:
    RunEventKind kind_;
    std::optional<int> code_;
    std::shared_ptr<std::atomic<bool>> prevented_;
};

enum class PageLoadPhase { started, finished };

} // namespace quib::fw
