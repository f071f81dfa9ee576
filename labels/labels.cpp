#include "labels/labels.h"
