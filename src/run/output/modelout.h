// The Dirichlet-multinomial model's test of --model dm (stats/model/dm.h)
// in the text and in the JSON object, after the group test.
#ifndef MCSPECTRA_RUN_OUTPUT_MODELOUT_H_
#define MCSPECTRA_RUN_OUTPUT_MODELOUT_H_

#include <string>

struct result;

// Its lines on standard output: what the model assumes, each group's
// precision and overdispersion, both log-likelihoods, the statistic, the
// bootstrap's p value and the chi-square approximation.
void textmodel(const result& res);

// Its member of the JSON object, ", \"model\": {...}".
std::string jsonmodel(const result& res);

#endif  // MCSPECTRA_RUN_OUTPUT_MODELOUT_H_
