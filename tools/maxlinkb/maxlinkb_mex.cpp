// r = maxlinkb(L, []): the size of the largest set of links of L that uses
// no point twice, in r(1); r has the shape of L. The second argument must
// be given and is not read.
#include "host/host.hpp"
#include "tools/maxlinkb/maxlinkb.hpp"

void flowlink_tool_main(flowlink::host::Call& call)
{
    using namespace flowlink;
    host::require_inputs(call, 2, "The function requires two inputs.");
    const auto links = host::link_table(call, 0, "link table");
    host::require_elements(links, "link table");
    const auto result = call.make_result(links.rows, links.cols);
    result.data[0] = tools::maxlinkb({links.data, links.rows}, [&](std::string_view text) { call.print(text); },
                                     host::interrupt_poll());
}
