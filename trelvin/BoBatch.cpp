// BoBatch: takes side by side in workers. See BoBatch.h.
#include "BoBatch.h"
