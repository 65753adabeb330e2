#include "maxflow/maxflow.hpp"
