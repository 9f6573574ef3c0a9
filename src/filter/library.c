/* The shared library is the filter core linked whole; its exports are the
 * entry points alone (see exports.map, and psdfilter.def on Windows). Compiling
 * the public header here as C keeps it usable from C. */
#include "psdfilter.h"

typedef LayerInfo PsdfilterLayerInfoFromC;
