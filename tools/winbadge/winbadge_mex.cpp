// winbadge(title, substring, case_sensitive, all_windows, mode, file, name, id):
// sets the small and big icon of the top-level windows whose title matches.
// No result. Modes 1 to 5 set a stock icon; 0 the icon of a file; -1 a named
// icon, then the file's; -2 a numbered icon, then the named one, then the
// file's.
#include "host/host.hpp"
#include "tools/winbadge/winbadge.hpp"

#if defined(_WIN32)
#include "tools/winbadge/win32_window_system.hpp"
#else
#include "tools/winbadge/x11_window_system.hpp"
#endif

void flowlink_tool_main(flowlink::host::Call& call)
{
    using namespace flowlink::winbadge;
    const Request request = read_request(call);
#if defined(_WIN32)
    const auto windows = open_win32_window_system();
#else
    const auto windows = open_x11_window_system();
#endif
    run_winbadge(request, *windows);
}
