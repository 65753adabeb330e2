#include "mincost/mincost.hpp"
