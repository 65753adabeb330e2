#include "host/host.hpp"

#include "common/errors.hpp"

namespace flowlink::host {

void require_inputs(const Call& call, int count, const char* message)
{
    if (call.input_count() != count) throw BadInput(message);
}

}  // namespace flowlink::host
