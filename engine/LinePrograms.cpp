#include "engine/LinePrograms.h"
