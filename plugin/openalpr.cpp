#include "openalpr.h"
