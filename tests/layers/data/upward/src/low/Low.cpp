#include "Low.h"

#include "high/High.h"
#include "low/Other.h"
#include "../high/High.h"
