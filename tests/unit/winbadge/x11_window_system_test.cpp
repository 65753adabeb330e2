// The X11 back end against a real server (run under a private Xvfb): the
// windows it lists, the titles it reads, the property it writes, and
// windows that vanish while a call runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/winbadge/icon_images.hpp"
#include "tools/winbadge/x11_window_system.hpp"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace flowlink::winbadge;

// The test's own connection, which owns the windows.
class X11Backend : public ::testing::Test {
protected:
    // Opens the display named by the environment. The fatal check keeps the test body from running
    // without a connection.
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "run under an X server";
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, hence the null check. Closing the connection also
        // makes the server destroy the windows it created, including those a failed test left
        // behind.
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // An empty name leaves that property unset rather than writing an empty one, so a test can
    // choose which of the two the back end finds. The window is never mapped.
    Window open(const std::string& net_name, const std::string& wm_name)
    {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        if (!net_name.empty())
            set_text(w, XInternAtom(display_, "_NET_WM_NAME", False), XInternAtom(display_, "UTF8_STRING", False),
                     net_name);
        if (!wm_name.empty()) set_text(w, XA_WM_NAME, XA_STRING, wm_name);
        // The back end uses a connection of its own. Without waiting for the server here, it could
        // ask for the window before the server has created it.
        XSync(display_, False);
        return w;
    }

    void set_text(Window w, Atom name, Atom type, const std::string& text)
    {
        XChangeProperty(display_, w, name, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }

    // The window's _NET_WM_ICON as 32-bit values.
    std::vector<std::uint32_t> icon_of(Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so up to 1 << 20 values are read in one request.
        // When the property does not exist, type stays None and the result is empty.
        XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_ICON", False), 0, 1L << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data);
        std::vector<std::uint32_t> values;
        if (data != nullptr && type == XA_CARDINAL && format == 32) {
            // Xlib returns format-32 data as an array of long, which is 64 bits wide on 64-bit
            // Linux. Reading it as 32-bit integers would mistake the halves of each long for two
            // values.
            const auto* longs = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) values.push_back(static_cast<std::uint32_t>(longs[i]));
        }
        // Xlib allocated the buffer, so it is released here even when the type or format did not
        // fit.
        if (data != nullptr) XFree(data);
        return values;
    }

    std::vector<WindowHandle> listed(WindowSystem& windows)
    {
        std::vector<WindowHandle> all;
        windows.enumerate_windows([&](WindowHandle w) {
            all.push_back(w);
            return true;
        });
        return all;
    }

    Display* display_ = nullptr;
};

TEST_F(X11Backend, ListsWindowsAndReadsTitles)
{
    const Window both = open("net \xc3\xa9", "legacy");
    const Window legacy = open("", "caf\xe9");  // Latin-1 in WM_NAME
    const Window untitled = open("", "");
    const Window long_title = open(std::string(1500, 'x'), "");
    const auto windows = open_x11_window_system();

    const std::vector<WindowHandle> all = listed(*windows);
    // The server may have other windows as well, so the test asks whether its own are in the list
    // and not for an exact list.
    for (const Window w : {both, legacy, untitled, long_title})
        EXPECT_NE(std::find(all.begin(), all.end(), w), all.end());
    // With both properties set, _NET_WM_NAME wins over WM_NAME.
    EXPECT_EQ(windows->window_title(both), "net \xc3\xa9");
    // The single Latin-1 byte E9 comes back as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(windows->window_title(legacy), "caf\xc3\xa9");
    EXPECT_EQ(windows->window_title(untitled), "");
    // Matching compares the first 1023 characters, so a title may be returned longer than that but
    // not shorter.
    EXPECT_GE(windows->window_title(long_title).size(), 1023u);

    // A visit that returns false ends the enumeration.
    int visits = 0;
    // The first visit returns true (1 < 2) and the second false (2 < 2). At least four windows
    // exist, so a count of 2 shows that the stop was obeyed.
    windows->enumerate_windows([&](WindowHandle) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);

    for (const Window w : {both, legacy, untitled, long_title}) XDestroyWindow(display_, w);
}

TEST_F(X11Backend, SetsEachSizeOnItsOwn)
{
    const Window w = open("target", "");
    {
        // The back end is gone before the property is read, so the icon has to be on the window
        // itself and not just in the object.
        const auto windows = open_x11_window_system();
        windows->set_icon(w, IconSize::small, windows->load_stock_icon(stock_error, IconSize::small));
        windows->set_icon(w, IconSize::big, windows->load_named_icon("IDI_WARNING", IconSize::big));
    }
    const std::vector<std::uint32_t> small = draw_stock_icon(stock_error, 16);
    const std::vector<std::uint32_t> big = draw_stock_icon(stock_warning, 32);
    // The expected property is built as the two calls build it: 16 pixels for small into an empty
    // list, then 32 pixels for big.
    std::vector<std::uint32_t> expected = replace_icon_size({}, 16, small);
    expected = replace_icon_size(expected, 32, big);
    EXPECT_EQ(icon_of(w), expected);

    {
        // A new back end knows nothing of the icons set before. That the big one survives shows
        // that the other size is taken from the window's property.
        const auto windows = open_x11_window_system();
        EXPECT_EQ(windows->load_numbered_icon(7, IconSize::small), no_icon);
        EXPECT_EQ(windows->load_named_icon("IDI_HAND", IconSize::small), no_icon);
        // The load fails, and setting its result removes the 16-pixel image while the 32-pixel one
        // stays.
        windows->set_icon(w, IconSize::small, windows->load_file_icon("no such file.ico", IconSize::small));
    }
    EXPECT_EQ(icon_of(w), replace_icon_size({}, 32, big));
    {
        const auto windows = open_x11_window_system();
        // This takes away the last remaining size, after which the property holds no values or is
        // gone; icon_of returns an empty list for both.
        windows->set_icon(w, IconSize::big, no_icon);
    }
    EXPECT_TRUE(icon_of(w).empty());
    XDestroyWindow(display_, w);
}

TEST_F(X11Backend, WindowsThatVanishMidCallAreNoError)
{
    // The test depends on first being visited before second. In the other order the title "second"
    // would be recorded before the window is destroyed.
    const Window first = open("first", "");
    const Window second = open("second", "");
    const auto windows = open_x11_window_system();
    const IconHandle icon = windows->load_stock_icon(stock_question, IconSize::big);
    std::vector<std::string> titles;
    windows->enumerate_windows([&](WindowHandle w) {
        if (w == first) {
            // Gone after the list was taken, before its turn comes.
            XDestroyWindow(display_, second);
            XSync(display_, False);
        }
        // For a window that is gone the title must not be "second", and neither this call nor
        // set_icon may throw or end the process.
        titles.push_back(windows->window_title(w));
        windows->set_icon(w, IconSize::big, icon);
        return true;
    });
    EXPECT_NE(std::find(titles.begin(), titles.end(), "first"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "second"), titles.end());
    // Goes to the destroyed window directly, without an enumeration. Xlib's default error handler
    // would end the process on the resulting BadWindow error.
    windows->set_icon(second, IconSize::small, icon);
    EXPECT_FALSE(icon_of(first).empty());
    XDestroyWindow(display_, first);
}

#if FLOWLINK_HAVE_XIOERROREXITHANDLER
// The process's sockets other than the test's own connection.
std::vector<int> other_sockets(int own)
{
    // Every numeric entry of /proc/self/fd is an open descriptor of this process. If the directory
    // cannot be opened the list is empty, and the count check in the test fails.
    std::vector<int> sockets;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return sockets;
    const int listing = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        // The entries "." and ".." have to go first, since atoi turns them into 0, a real
        // descriptor. The descriptor that reads the directory is listed too and is skipped.
        if (entry->d_name[0] == '.' || fd == own || fd == listing || fstat(fd, &info) != 0) continue;
        if (S_ISSOCK(info.st_mode)) sockets.push_back(fd);
    }
    closedir(dir);
    return sockets;
}

TEST_F(X11Backend, ALostConnectionIsAnErrorNotTheEndOfTheProcess)
{
    const Window w = open("target", "");
    // Each round breaks a new connection, one before an enumeration and one before a set. The
    // second round also shows that a back end can be opened after one was lost.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto windows = open_x11_window_system();
        const std::vector<int> sockets = other_sockets(ConnectionNumber(display_));
        // With exactly one other socket it must be the back end's. Otherwise the shutdown could
        // hit a connection that has nothing to do with the test.
        ASSERT_EQ(sockets.size(), 1u);
        // shutdown breaks the connection but leaves the descriptor open, so its number cannot be
        // reused before the back end closes it.
        shutdown(sockets[0], SHUT_RDWR);
        // Xlib's default reaction to a lost connection is to exit the process, which would take
        // the whole test run with it.
        if (attempt == 0)
            EXPECT_THROW(windows->enumerate_windows([](WindowHandle) { return true; }), WindowSystemError);
        else
            EXPECT_THROW(windows->set_icon(w, IconSize::big, no_icon), WindowSystemError);
        windows.reset();  // closing the broken connection is fine too
    }
    // The process's handlers are back and a new connection works.
    const auto windows = open_x11_window_system();
    EXPECT_EQ(windows->window_title(w), "target");
    XDestroyWindow(display_, w);
}
#endif

}  // namespace
