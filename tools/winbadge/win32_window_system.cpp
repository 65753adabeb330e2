#include "tools/winbadge/win32_window_system.hpp"

#include <algorithm>
#include <exception>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace flowlink::winbadge {
namespace {

HWND window_of(WindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

IconHandle handle_of(HANDLE icon)
{
    return reinterpret_cast<IconHandle>(icon);
}

// What EnumWindows hands to the callback. An exception must not cross the
// system's frames: it is kept and thrown again once EnumWindows returns.
struct Enumeration {
    const std::function<bool(WindowHandle)>* visit;
    std::exception_ptr failure;
};

BOOL CALLBACK visit_window(HWND window, LPARAM data)
{
    auto& enumeration = *reinterpret_cast<Enumeration*>(data);
    try {
        return (*enumeration.visit)(reinterpret_cast<WindowHandle>(window)) ? TRUE : FALSE;
    } catch (...) {
        enumeration.failure = std::current_exception();
        return FALSE;
    }
}

// Icons loaded here are shared system icons or are owned by the windows
// they are set on from then on, so none is destroyed. LoadIconA always
// loads the system's big icon size; the window scales it for the small one.
class Win32WindowSystem final : public WindowSystem {
public:
    void enumerate_windows(const std::function<bool(WindowHandle)>& visit) override
    {
        Enumeration enumeration{&visit, nullptr};
        EnumWindows(visit_window, reinterpret_cast<LPARAM>(&enumeration));
        if (enumeration.failure) std::rethrow_exception(enumeration.failure);
    }

    std::string window_title(WindowHandle window) override
    {
        char buffer[title_buffer_size];
        const int length = GetWindowTextA(window_of(window), buffer, static_cast<int>(title_buffer_size));
        if (length <= 0) return {};
        return {buffer, std::min(static_cast<std::size_t>(length), title_buffer_size - 1)};
    }

    IconHandle load_stock_icon(std::uint16_t id, IconSize size) override { return load_numbered_icon(id, size); }

    IconHandle load_numbered_icon(std::uint16_t id, IconSize) override
    {
        return handle_of(LoadIconA(nullptr, MAKEINTRESOURCEA(id)));
    }

    IconHandle load_named_icon(const std::string& name, IconSize) override
    {
        return handle_of(LoadIconA(nullptr, name.c_str()));
    }

    IconHandle load_file_icon(const std::string& path, IconSize) override
    {
        return handle_of(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    }

    void set_icon(WindowHandle window, IconSize size, IconHandle icon) override
    {
        const WPARAM which = size == IconSize::small ? ICON_SMALL : ICON_BIG;
        SendMessageA(window_of(window), WM_SETICON, which, static_cast<LPARAM>(icon));
    }
};

}  // namespace

std::unique_ptr<WindowSystem> open_win32_window_system()
{
    return std::make_unique<Win32WindowSystem>();
}

}  // namespace flowlink::winbadge
