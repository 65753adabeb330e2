// chainsheet(P, S): one column per chain of the links of P, a table of links
// (x1, y1) -> (x2, y2) between consecutive frames whose frames are closed by
// the separator rows that S numbers. Inputs after the second are ignored.
#include "common/errors.hpp"
#include "host/host.hpp"
#include "tools/chainsheet/chainsheet.hpp"

using flowlink::BadInput;
namespace cs = flowlink::chainsheet;

void flowlink_tool_main(flowlink::host::Call& call)
{
    if (call.input_count() < 2)
        throw BadInput("Two input parameters required: the link table and its separator row numbers.");
    // A table without rows is simply empty, whatever its width.
    if (call.rows(0) > 0 && call.cols(0) < 4)
        throw BadInput("link table must have at least four columns (x1 y1 x2 y2).");
    const auto table = call.matrix(0, "link table");
    const auto separators = call.matrix(1, "separator row numbers");

    const cs::ChainSheet sheet = cs::build_chain_sheet({table.data, table.rows, table.size()},
                                                       {separators.data, separators.size()});
    const auto out = call.make_result(sheet.rows(), sheet.cols());
    cs::write_chain_sheet(sheet, out.data);
}
