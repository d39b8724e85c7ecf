#include "DelayTestHelpers.h"
