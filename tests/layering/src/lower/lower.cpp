#include "lower/lower.h"

#include <string>

#include "upper/upper.h"
