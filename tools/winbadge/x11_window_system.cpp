#include "tools/winbadge/x11_window_system.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "tools/winbadge/icon_file.hpp"
#include "tools/winbadge/icon_images.hpp"

// Xlib's headers define macros (None, Bool, Status, ...): include them last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace flowlink::winbadge {
namespace {

// Titles are compared by their first 1023 bytes: read 1024 (256 units of
// 32 bits, the unit XGetWindowProperty counts in).
constexpr long title_read_units = static_cast<long>(title_buffer_size / 4);
// Bounds on what is read from other clients' properties (32-bit items).
constexpr long window_list_units = 1L << 20;
constexpr long icon_property_units = 1L << 22;

constexpr std::uint32_t small_edge = 16;
constexpr std::uint32_t big_edge = 32;

std::uint32_t edge_of(IconSize size)
{
    return size == IconSize::small ? small_edge : big_edge;
}

// While a call runs, a window may vanish at any moment; the default
// handler would end the host's process on the error that follows. Requests
// on such a window fail and are treated as "no such property".
int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

#if FLOWLINK_HAVE_XIOERROREXITHANDLER
// A broken connection makes Xlib end the process, unless both the I/O error
// handler and the display's exit handler return: then every later request
// on the display fails at once, and the call ends with a host error.
int ignore_x_io_error(Display*)
{
    return 0;
}

void note_lost_connection(Display*, void* lost)
{
    *static_cast<bool*>(lost) = true;
}
#endif

struct XFreeRelease {
    void operator()(void* data) const
    {
        if (data != nullptr) XFree(data);
    }
};
template <class T>
using XData = std::unique_ptr<T, XFreeRelease>;

struct DisplayRelease {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Installs the handlers above for the life of the connection and puts the
// previous ones back afterwards (Xlib keeps them per process).
class ErrorHandlerScope {
public:
    ErrorHandlerScope() : previous_(XSetErrorHandler(ignore_x_error))
    {
#if FLOWLINK_HAVE_XIOERROREXITHANDLER
        previous_io_ = XSetIOErrorHandler(ignore_x_io_error);
#endif
    }
    ~ErrorHandlerScope()
    {
#if FLOWLINK_HAVE_XIOERROREXITHANDLER
        XSetIOErrorHandler(previous_io_);
#endif
        XSetErrorHandler(previous_);
    }
    ErrorHandlerScope(const ErrorHandlerScope&) = delete;
    ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

private:
    XErrorHandler previous_;
#if FLOWLINK_HAVE_XIOERROREXITHANDLER
    XIOErrorHandler previous_io_ = nullptr;
#endif
};

// A property as read: format 8 data are bytes, format 32 data are longs
// holding 32-bit values.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    XData<unsigned char> data;
};

std::string latin1_to_utf8(const unsigned char* text, std::size_t length)
{
    std::string utf8;
    utf8.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem()
    {
        display_.reset(XOpenDisplay(nullptr));
        if (!display_) {
            const std::string name = XDisplayName(nullptr);
            if (name.empty()) throw WindowSystemError("Cannot open the X display: DISPLAY is not set.");
            throw WindowSystemError("Cannot open the X display \"" + name + "\".");
        }
#if FLOWLINK_HAVE_XIOERROREXITHANDLER
        XSetIOErrorExitHandler(display(), note_lost_connection, &connection_lost_);
#endif
        net_client_list_ = XInternAtom(display(), "_NET_CLIENT_LIST", False);
        net_wm_name_ = XInternAtom(display(), "_NET_WM_NAME", False);
        net_wm_icon_ = XInternAtom(display(), "_NET_WM_ICON", False);
        utf8_string_ = XInternAtom(display(), "UTF8_STRING", False);
    }

    ~X11WindowSystem() override
    {
        // Errors of the last requests still reach ignore_x_error.
        XSync(display(), False);
    }

    void enumerate_windows(const std::function<bool(WindowHandle)>& visit) override
    {
        const std::vector<Window> windows = top_level_windows();
        check_connection();
        for (const Window window : windows)
            if (!visit(window)) return;
    }

    std::string window_title(WindowHandle window) override
    {
        const Property net = read_property(window, net_wm_name_, utf8_string_, title_read_units);
        check_connection();
        if (net.type == utf8_string_ && net.format == 8 && net.count > 0)
            return {reinterpret_cast<const char*>(net.data.get()), net.count};
        const Property wm = read_property(window, XA_WM_NAME, AnyPropertyType, title_read_units);
        if (wm.format != 8 || wm.count == 0) return {};
        if (wm.type == XA_STRING) return latin1_to_utf8(wm.data.get(), wm.count);
        return {reinterpret_cast<const char*>(wm.data.get()), wm.count};
    }

    IconHandle load_stock_icon(std::uint16_t id, IconSize size) override { return load_numbered_icon(id, size); }

    IconHandle load_numbered_icon(std::uint16_t id, IconSize size) override
    {
        return cached({Source::numbered, id, {}, edge_of(size)},
                      [&] { return draw_stock_icon(id, edge_of(size)); });
    }

    IconHandle load_named_icon(const std::string& name, IconSize size) override
    {
        return cached({Source::named, 0, name, edge_of(size)}, [&]() -> std::vector<std::uint32_t> {
            const auto id = stock_icon_named(name);
            if (!id) return {};
            return draw_stock_icon(*id, edge_of(size));
        });
    }

    IconHandle load_file_icon(const std::string& path, IconSize size) override
    {
        return cached({Source::file, 0, path, edge_of(size)}, [&] { return load_icon_file(path, edge_of(size)); });
    }

    void set_icon(WindowHandle window, IconSize size, IconHandle icon) override
    {
        const Property current = read_property(window, net_wm_icon_, XA_CARDINAL, icon_property_units);
        check_connection();
        std::vector<std::uint32_t> values;
        if (current.type == XA_CARDINAL && current.format == 32) {
            const auto* items = reinterpret_cast<const long*>(current.data.get());
            values.reserve(current.count);
            for (unsigned long i = 0; i < current.count; ++i)
                values.push_back(static_cast<std::uint32_t>(items[i] & 0xFFFFFFFFL));
        }
        const std::vector<std::uint32_t> updated = replace_icon_size(values, edge_of(size), pixels(icon));
        if (updated.empty()) {
            XDeleteProperty(display(), window, net_wm_icon_);
            return;
        }
        // Format 32 data go to Xlib as longs.
        const std::vector<long> items(updated.begin(), updated.end());
        XChangeProperty(display(), window, net_wm_icon_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }

private:
    enum class Source { numbered, named, file };
    using IconKey = std::tuple<Source, std::uint16_t, std::string, std::uint32_t>;

    Display* display() const { return display_.get(); }

    // After a request with a reply: that is where a broken connection shows.
    void check_connection() const
    {
        if (connection_lost_) throw WindowSystemError("The connection to the X display was lost.");
    }

    std::vector<Window> top_level_windows() const
    {
        const Window root = DefaultRootWindow(display());
        const Property clients = read_property(root, net_client_list_, XA_WINDOW, window_list_units);
        if (clients.type == XA_WINDOW && clients.format == 32) {
            const auto* items = reinterpret_cast<const Window*>(clients.data.get());
            return {items, items + clients.count};
        }
        Window root_back = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status status = XQueryTree(display(), root, &root_back, &parent, &children, &count);
        const XData<Window> owned(children);
        if (status == 0 || children == nullptr) return {};
        return {children, children + count};
    }

    // At most max_units 32-bit units of the property; type None when the
    // window has no such property, or no longer exists.
    Property read_property(Window window, Atom name, Atom type, long max_units) const
    {
        Property property;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display(), window, name, 0, max_units, False, type, &property.type,
                                              &property.format, &property.count, &after, &data);
        property.data.reset(data);
        if (status != Success || property.data == nullptr) return {};
        return property;
    }

    // A call loads the same few icons for every window it changes: decode
    // each (source, size) once. Handles are 1 + the index of the pixels.
    template <class Load>
    IconHandle cached(IconKey key, Load load)
    {
        const auto known = handles_.find(key);
        if (known != handles_.end()) return known->second;
        std::vector<std::uint32_t> argb = load();
        IconHandle handle = no_icon;
        if (!argb.empty()) {
            icons_.push_back(std::move(argb));
            handle = icons_.size();
        }
        handles_.emplace(std::move(key), handle);
        return handle;
    }

    std::span<const std::uint32_t> pixels(IconHandle icon) const
    {
        if (icon == no_icon || icon > icons_.size()) return {};
        return icons_[icon - 1];
    }

    // Declared first, so the connection closes (and flushes its errors)
    // while the handler is still in place.
    ErrorHandlerScope error_handler_;
    std::unique_ptr<Display, DisplayRelease> display_;
    bool connection_lost_ = false;
    Atom net_client_list_ = None;
    Atom net_wm_name_ = None;
    Atom net_wm_icon_ = None;
    Atom utf8_string_ = None;
    std::vector<std::vector<std::uint32_t>> icons_;
    std::map<IconKey, IconHandle> handles_;
};

}  // namespace

std::unique_ptr<WindowSystem> open_x11_window_system()
{
    return std::make_unique<X11WindowSystem>();
}

}  // namespace flowlink::winbadge
