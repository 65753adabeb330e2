// r = maxlink(L1, L2): the maximum flow through the chains of two link
// tables, in r(1); r has the shape of L1.
#include "host/host.hpp"
#include "tools/maxlink/maxlink.hpp"

void flowlink_tool_main(flowlink::host::Call& call)
{
    using namespace flowlink;
    host::require_inputs(call, 2, "The function requires two inputs.");
    const auto first = host::link_table(call, 0, "first link table");
    const auto second = host::link_table(call, 1, "second link table");
    host::require_elements(first, "first link table");
    const auto result = call.make_result(first.rows, first.cols);
    result.data[0] = tools::maxlink({first.data, first.rows}, {second.data, second.rows},
                                    [&](std::string_view text) { call.print(text); }, host::interrupt_poll());
}
