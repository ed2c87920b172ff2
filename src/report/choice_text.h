// The words of a choice (bench/choose.h), the same in every front end: the winner, the runners-up
// with what each gives up, the settings that missed a constraint and by how much, the pay-off sizes
// of small pieces, and one plain paragraph that says why.
#pragma once

#include <string>
#include <vector>

#include "bench/choose.h"

namespace bb::report {

// What was asked, in words: "the smallest output, with compress at least 100 MB/s and a peak heap
// of a step (as measured) of at most 64M".
std::string CriteriaText(const ChooseCriteria& criteria);

// The plain paragraph that says why the winner won (or, with none feasible, "no codec meets every
// constraint" and the nearest), that ties were settled by the simpler setting, and that figures
// without an interval were read as exact.
std::string WhyText(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria);

// The whole choice as lines of plain text for a terminal (no trailing newlines).
std::vector<std::string> ChoiceLines(const std::vector<CompareRow>& rows, const Choice& choice,
                                     const ChooseCriteria& criteria);
// The same as Markdown, and as an HTML section (a heading, lists and the paragraph; escaped). With
// run given, the heading says which run the choice is over: "Choice for A: x86".
std::string ChoiceMarkdown(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria,
                           const std::string& run = {});
std::string ChoiceHtml(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria,
                       const std::string& run = {});

}  // namespace bb::report
