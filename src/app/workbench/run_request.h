// The workbench's choices made into the request of one compare, as the command line makes its
// own: the same labels, filters, records and sizes reach the same options.
#pragma once

#include "app/workbench/workbench_settings.h"
#include "bench/compare.h"

namespace bb {

// The request for settings: the inputs as added, the checked codecs read as compare's --codecs
// reads them (in the order given), the filters as --filter, the records with a dictionary beside
// none (--dict 0,SIZE), a block size only for blocks, one loop at least, the precision as
// --precision with --max-time left at its default. Throws ChoiceError ("Filters:
// unknown filter: ...") for what cannot be run.
CompareRequest WorkbenchRequest(const WorkbenchSettings& settings);

}  // namespace bb
