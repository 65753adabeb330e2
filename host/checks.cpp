#include "host/host.hpp"

#include <string>

#include "common/errors.hpp"

namespace flowlink::host {

void require_inputs(const Call& call, int count, const char* message)
{
    if (call.input_count() != count) throw BadInput(message);
}

MatrixView link_table(const Call& call, int i, std::string_view name)
{
    const MatrixView table = call.matrix(i, name);
    if (table.rows > 0 && table.cols < 6)
        throw BadInput(std::string(name) + " must have at least six columns (x0 y0 x1 y1 w0 w1).");
    return table;
}

void require_elements(const MatrixView& table, std::string_view name)
{
    if (table.empty())
        throw BadInput(std::string(name) + " must not be empty.");
}

}  // namespace flowlink::host
