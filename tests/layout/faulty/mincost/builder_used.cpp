#include "linknet/store.hpp"
