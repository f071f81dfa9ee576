// Placeholder bodies until the size and counter panels land: the keys do nothing.
#include "print/print.h"

namespace print {
void counterPanel() {}
void sizePanel() {}
}  // namespace print
