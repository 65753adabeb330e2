#include "tools/winbadge/winbadge.hpp"

#include <cmath>

#include "host/host.hpp"

namespace flowlink::winbadge {

bool flag_value(double value)
{
    return std::trunc(value) > 0;
}

int mode_value(double value)
{
    const double mode = std::trunc(value);
    // Range check before the conversion: a huge value or NaN names no mode.
    if (!(mode >= -2 && mode <= 5)) return no_mode;
    return static_cast<int>(mode);
}

std::uint16_t icon_id_value(double value)
{
    if (!std::isfinite(value)) return 0;
    // fmod is exact, so this is the low 16 bits of the truncated integer.
    double low = std::fmod(std::trunc(value), 65536.0);
    if (low < 0) low += 65536.0;
    return static_cast<std::uint16_t>(low);
}

std::optional<std::uint16_t> stock_icon_named(std::string_view name)
{
    if (name == "IDI_APPLICATION") return stock_application;
    if (name == "IDI_ERROR") return stock_error;
    if (name == "IDI_QUESTION") return stock_question;
    if (name == "IDI_WARNING") return stock_warning;
    if (name == "IDI_WINLOGO") return stock_logo;
    return std::nullopt;
}

int inputs_needed(int mode)
{
    switch (mode) {
    case 0: return 6;
    case -1: return 7;
    case -2: return 8;
    default: return 5;
    }
}

Request read_request(const host::Call& call)
{
    const int inputs = call.input_count();
    if (inputs > 8) throw BadInput("This function supports at most eight input arguments.");
    if (call.output_count() > 0) throw BadInput("This function should have no output arguments.");
    if (inputs < 5) throw BadInput("This function needs at least five input arguments.");

    Request request;
    request.substring = flag_value(call.scalar(1, "substring flag"));
    request.case_sensitive = flag_value(call.scalar(2, "case flag"));
    request.all_windows = flag_value(call.scalar(3, "all-windows flag"));
    request.mode = mode_value(call.scalar(4, "icon mode"));
    if (inputs < inputs_needed(request.mode)) {
        switch (request.mode) {
        case 0: throw BadInput("Icon mode 0 needs at least six input arguments.");
        case -1: throw BadInput("Icon mode -1 needs at least seven input arguments.");
        default: throw BadInput("Icon mode -2 needs at least eight input arguments.");
        }
    }
    if (request.mode == -2) request.icon_id = icon_id_value(call.scalar(7, "icon id"));

    if (call.is_text(0)) request.title = call.text(0);
    if (request.mode <= -1 && call.is_text(6)) request.icon_name = call.text(6);
    if (request.mode <= 0 && call.is_text(5)) request.icon_file = call.text(5);
    return request;
}

namespace {

// ASCII case folding, as the C locale's case-insensitive comparisons do.
char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// a and b have the same length.
bool same_characters(std::string_view a, std::string_view b, bool case_sensitive)
{
    if (case_sensitive) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// A title as a C string read into the title buffer: up to its first NUL,
// at most title_buffer_size - 1 characters.
std::string_view compared_text(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    return text.substr(0, title_buffer_size - 1);
}

}  // namespace

bool title_matches(std::string_view text, std::string_view title, bool substring, bool case_sensitive)
{
    if (!substring) return text.size() == title.size() && same_characters(text, title, case_sensitive);
    if (title.size() > text.size()) return false;
    for (std::size_t p = 0; p + title.size() <= text.size(); ++p)
        if (same_characters(text.substr(p, title.size()), title, case_sensitive)) return true;
    return false;
}

void find_windows(WindowSystem& windows, WindowSearch& search)
{
    search.found.clear();
    windows.enumerate_windows([&](WindowHandle window) {
        const std::string title = windows.window_title(window);
        const std::string_view text = compared_text(title);
        if (text.empty()) return true;
        if (!title_matches(text, search.title, search.substring, search.case_sensitive)) return true;
        if (search.found.size() >= search.max_count) return true;
        search.found.push_back(window);
        return search.found.size() < search.max_count;
    });
}

namespace {

// One step: find the windows afresh, then give each a small and a big icon,
// each loaded on its own.
template <class Load>
void set_icons(const Request& request, WindowSystem& windows, Load load)
{
    WindowSearch search;
    search.title = *request.title;
    search.max_count = request.all_windows ? max_windows : 1;
    search.substring = request.substring;
    search.case_sensitive = request.case_sensitive;
    find_windows(windows, search);
    for (const WindowHandle window : search.found) {
        windows.set_icon(window, IconSize::small, load(IconSize::small));
        windows.set_icon(window, IconSize::big, load(IconSize::big));
    }
}

void stock_step(const Request& request, WindowSystem& windows, std::uint16_t id)
{
    set_icons(request, windows, [&](IconSize size) { return windows.load_stock_icon(id, size); });
}

}  // namespace

void run_winbadge(const Request& request, WindowSystem& windows)
{
    if (!request.title) return;
    switch (request.mode) {
    case 1: stock_step(request, windows, stock_error); return;
    case 2: stock_step(request, windows, stock_question); return;
    case 3: stock_step(request, windows, stock_warning); return;
    case 4: stock_step(request, windows, stock_logo); return;
    case 5: stock_step(request, windows, stock_application); return;
    case -2:
        set_icons(request, windows,
                  [&](IconSize size) { return windows.load_numbered_icon(request.icon_id, size); });
        [[fallthrough]];
    case -1:
        if (!request.icon_name) return;  // and no file step either
        set_icons(request, windows,
                  [&](IconSize size) { return windows.load_named_icon(*request.icon_name, size); });
        [[fallthrough]];
    case 0:
        if (request.icon_file)
            set_icons(request, windows,
                      [&](IconSize size) { return windows.load_file_icon(*request.icon_file, size); });
        return;
    default: return;
    }
}

}  // namespace flowlink::winbadge
