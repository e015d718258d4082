#include "platform/Query.h"
