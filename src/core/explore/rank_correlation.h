#pragma once
// Spearman's rank correlation: how closely one list of numbers rises and
// falls with another, whatever the shape of the relation. The gallery's
// plot uses it to tell how much the stars follow each varied row before
// there is a model of them.

#include <optional>
#include <vector>

// The ranks of `values`, 1 for the smallest; equal values share the mean of
// the ranks they span.
std::vector<double> ranks(const std::vector<double>& values);

// The correlation, -1 to 1, of the ranks of `a` and `b` (the same length);
// none when there are fewer than two values or either list holds only one
// value, for then neither rises or falls.
std::optional<double> rankCorrelation(const std::vector<double>& a, const std::vector<double>& b);
