#pragma once

#include "lower/other.h"
