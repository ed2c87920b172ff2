// Shards of one measurement, each measured on its own machine (compare --shard K/N), joined into
// one run: the bytes summed exactly, the "all files" rows and the sample's estimates made again
// over every shard's rows and units.
#pragma once

#include <string>
#include <vector>

#include "report/formats.h"

namespace bb {

// The shards read one after another, each dropped once folded in, so that memory follows the rows
// and not the files. Throws Error naming the file and the reason for a file that cannot be read as
// a run, one that is no shard, shards of different settings, seeds or codecs, a shard given twice,
// and missing shards ("--shard 3/8 absent"). Speeds are pooled only over shards measured on the
// same processor model; notes gets a line for each thing the merged run does not carry (speeds
// over several models).
CompareRun MergeShardFiles(const std::vector<std::string>& paths, std::vector<std::string>& notes);

}  // namespace bb
