// The parts of Choose that rank and name the candidates and find the pay-off sizes, shared by
// choose.cpp and choose_rank.cpp only.
#pragma once

#include <cstddef>
#include <vector>

#include "bench/choose.h"

namespace bb::choose_parts {

// Whether a is strictly better than b by the objective: higher speeds, lower everything else.
bool Better(Objective objective, double a, double b);

// Whether two estimates' intervals overlap (an exact figure is a point).
bool Overlap(const Estimate& a, const Estimate& b);

// Whether the two candidates cannot be told apart by the objective.
bool Tied(const std::vector<CompareRow>& rows, const Candidate& a, const Candidate& b, Objective objective);

// Picks the winner among the feasible (the simplest of the best and those tied with it), sets
// each candidate's change and tie against it, and orders feasible and failed.
void Rank(const std::vector<CompareRow>& rows, Choice& choice);

// Names every candidate by its label and the settings the weighed candidates differ in.
void NameCandidates(const std::vector<CompareRow>& rows, Choice& choice);

// The pay-off sizes of the weighed rows (by index), for settings measured at several piece sizes
// or as records.
std::vector<PayOff> PayOffs(const std::vector<CompareRow>& rows, const std::vector<std::size_t>& weighed,
                            double linkMbps);

}  // namespace bb::choose_parts
