// pairgaps(A, B): the M1 x M2 matrix of gaps between the points (rows) of A
// and B, signed differences in one dimension, distances in two or three.
#include "common/errors.hpp"
#include "host/host.hpp"
#include "tools/pairgaps/pairgaps.hpp"

using flowlink::BadInput;

void flowlink_tool_main(flowlink::host::Call& call)
{
    flowlink::host::require_inputs(call, 2, "Two input parameters required.");
    if (call.output_count() > 1) throw BadInput("One output parameter required.");
    const std::size_t dims = call.cols(0);
    if (dims > 3 || call.cols(1) > 3)
        throw BadInput("Point coordinates in more than 3 dimensions are not supported.");
    if (dims != call.cols(1))
        throw BadInput("The points in the coordinate matrices have different number of dimensions.");
    const auto a = call.matrix(0, "first point set");
    const auto b = call.matrix(1, "second point set");
    const auto out = call.make_result(a.rows, b.rows);
    flowlink::pairgaps::pair_gaps(out.data, a.data, b.data, a.rows, b.rows, dims);
}
