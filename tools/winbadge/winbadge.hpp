// winbadge: sets the small and the big icon of top-level desktop windows
// chosen by their title.
//
// The tool's logic (reading the call, the steps of each icon mode, the four
// ways of matching a title, the 1024-window limit) is written once here, on
// top of WindowSystem: the few window-system operations it relies on. Each
// desktop has a back end of its own (x11_window_system, win32_window_system);
// the unit tests use a recording fake.
//
// Time: every step enumerates the top-level windows once and compares each
// title in O(len(text) * len(title)); it then loads and sets two icons per
// chosen window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"

namespace flowlink::host {
class Call;
}

namespace flowlink::winbadge {

// Opaque handles of the window system: a window, and a loaded icon.
using WindowHandle = std::uintptr_t;
using IconHandle = std::uintptr_t;
// What a failed load returns; it is set on windows all the same.
inline constexpr IconHandle no_icon = 0;

enum class IconSize { small, big };

// At most this many windows are changed by one step.
inline constexpr std::size_t max_windows = 1024;
// Window titles are read into a buffer of this size, terminator included:
// a title is compared by its first 1023 characters.
inline constexpr std::size_t title_buffer_size = 1024;

// The stock icons of modes 1 to 5 and of the id step.
inline constexpr std::uint16_t stock_application = 32512;
inline constexpr std::uint16_t stock_error = 32513;
inline constexpr std::uint16_t stock_question = 32514;
inline constexpr std::uint16_t stock_warning = 32515;
inline constexpr std::uint16_t stock_information = 32516;
inline constexpr std::uint16_t stock_logo = 32517;

// The id of a stock icon named IDI_APPLICATION, IDI_ERROR, IDI_QUESTION,
// IDI_WARNING or IDI_WINLOGO; nothing for any other name. The desktops
// load stock icons by id only, so the name step maps these names first.
std::optional<std::uint16_t> stock_icon_named(std::string_view name);

// The window system cannot be reached (no display, say).
class WindowSystemError : public Error {
public:
    using Error::Error;
    const char* id() const noexcept override { return "flowlink:windowSystem"; }
};

// The operations of a desktop's window system that the tool uses.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Calls visit once per top-level window, on this thread and before
    // returning, until visit returns false or the windows run out.
    virtual void enumerate_windows(const std::function<bool(WindowHandle)>& visit) = 0;
    // The window's title; empty when it has none.
    virtual std::string window_title(WindowHandle window) = 0;

    // Loads return no_icon when the icon cannot be loaded. The size is the
    // one the icon is loaded for; a back end may load one size for both.
    virtual IconHandle load_stock_icon(std::uint16_t id, IconSize size) = 0;
    virtual IconHandle load_numbered_icon(std::uint16_t id, IconSize size) = 0;
    virtual IconHandle load_named_icon(const std::string& name, IconSize size) = 0;
    virtual IconHandle load_file_icon(const std::string& path, IconSize size) = 0;

    // Sets the window's small or big icon to what a load returned (no_icon
    // included).
    virtual void set_icon(WindowHandle window, IconSize size, IconHandle icon) = 0;
};

// One call, read from the host's inputs (1-based as the caller writes them).
struct Request {
    std::optional<std::string> title;      // input 1, when it is text
    bool substring = false;                // input 2 > 0: title anywhere in the text
    bool case_sensitive = false;           // input 3 > 0
    bool all_windows = false;              // input 4 > 0: up to 1024 windows, else the first
    int mode = 0;                          // input 5, truncated; see run_winbadge
    std::optional<std::string> icon_file;  // input 6 when text; modes 0, -1, -2
    std::optional<std::string> icon_name;  // input 7 when text; modes -1, -2
    std::uint16_t icon_id = 0;             // input 8, low 16 bits; mode -2
};

// Mode value for every input 5 that names no mode.
inline constexpr int no_mode = 6;

// Flags are > 0 after truncation toward zero (NaN is not).
bool flag_value(double value);
// The mode: the value truncated toward zero when it is -2 to 5, else no_mode.
int mode_value(double value);
// The low 16 bits of the value truncated toward zero (two's complement for
// negative values); 0 for NaN and infinities.
std::uint16_t icon_id_value(double value);

// The number of inputs a mode reads: 5, or 6, 7, 8 for modes 0, -1, -2.
int inputs_needed(int mode);

// Checks the call and reads its inputs; BadInput for too many inputs, an
// output asked for, too few inputs for the mode, or a numeric input of
// another class. Inputs the mode does not use are not read.
Request read_request(const host::Call& call);

// Whether a window text matches the title: exactly or as a substring, with
// or without case (ASCII letters fold).
bool title_matches(std::string_view text, std::string_view title, bool substring, bool case_sensitive);

// What a step searches for; found holds the windows in enumeration order.
struct WindowSearch {
    std::string_view title;
    std::size_t max_count = 1;
    bool substring = false;
    bool case_sensitive = false;
    std::vector<WindowHandle> found;
};

// Fills search.found: the windows whose title (its first 1023 characters,
// up to a NUL) is not empty and matches, stopping at max_count.
void find_windows(WindowSystem& windows, WindowSearch& search);

// Runs the steps of the request's mode, each on the windows it finds afresh:
//   1..5  stock icon (error, question, warning, logo, application)
//   0     file step
//   -1    name step, then file step
//   -2    id step, then name step, then file step
// A name step without a name (input 7 not text) ends the call; a file step
// without a file does nothing. Nothing happens when input 1 was not text.
void run_winbadge(const Request& request, WindowSystem& windows);

}  // namespace flowlink::winbadge
