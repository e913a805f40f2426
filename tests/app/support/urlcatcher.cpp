#include "urlcatcher.h"
